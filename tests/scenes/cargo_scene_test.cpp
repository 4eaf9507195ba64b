// The cargo GameScene as built for the game: the truck's contacts with traffic reach the mission
// controller, and level files that cannot be read leave their group empty with one error each.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cargo/game_controller.h"
#include "platform/audio.h"
#include "runtime/asset_dir.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/environment.h"
#include "scenes/level_data.h"
#include "scenes/traffic.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

namespace fs = std::filesystem;
using scenes::LanePath;
using scenes::TrafficCar;

TrafficCar* FirstTrafficCar(GameObject& group) {
  for (GameObject* child : group.children())
    if (auto* car = child->GetComponent<TrafficCar>()) return car;
  return nullptr;
}

TEST(CargoTraffic, ATrafficCarRunningIntoTheTruckCostsAChanceWithTheBuzzer) {
  CargoGame game;
  game.Start(keys::kCargoModeAutumn, 2);
  Game_Controller* gc = game.controller();
  ASSERT_NE(gc, nullptr);
  game.eng.RunSeconds(4.5);  // the intro
  GameObject* buzzerObj = game.eng.runtime().Find("Buzzer_Alert");
  ASSERT_NE(buzzerObj, nullptr);
  const int buzzes = buzzerObj->GetComponent<AudioSource>()->playCount();

  // Park the truck across the oncoming lane just ahead of a car; the car's volume meets it.
  TrafficCar* car = FirstTrafficCar(*gc->AutumnLevels[2]);
  ASSERT_NE(car, nullptr);
  const LanePath& lane = *car->lane->path;
  const float s = car->s + car->lengthM * 0.5f + 2.5f;
  gc->PlayerVehicle->transform().SetPositionAndRotation(lane.PointAt(s) + Vec3{0, 0.2f, 0},
                                                        Quat::LookRotation(lane.DirectionAt(s)));
  game.eng.RunSeconds(0.25);
  EXPECT_EQ(gc->chances(), Game_Controller::kInitialChances - 1);
  EXPECT_TRUE(gc->CollidFade->activeSelf());
  EXPECT_GT(buzzerObj->GetComponent<AudioSource>()->playCount(), buzzes);
}

class CargoLevelFiles : public ::testing::Test {
 protected:
  CargoLevelFiles() {
    char tmpl[] = "/tmp/busline-cargo-levels-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ + "/levels");
    fs::copy(fs::path(bl::rt::SourceAssetDir()) / "maps", dir_ + "/maps",
             fs::copy_options::recursive);
    for (const char* env : scenes::kCargoEnvironments)
      for (int i = 0; i < scenes::kCargoLevelsPerEnvironment; ++i) {
        const std::string from = scenes::LevelFilePath(bl::rt::SourceAssetDir(), "cargo", env, i);
        fs::copy_file(from, scenes::LevelFilePath(dir_, "cargo", env, i));
      }
  }
  ~CargoLevelFiles() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File(const char* env, int i) { return scenes::LevelFilePath(dir_, "cargo", env, i); }

  std::string dir_;
};

TEST_F(CargoLevelFiles, AnUnreadableLevelIsLoggedByFileAndFieldAndLeavesItsGroupEmpty) {
  std::ofstream(File("Autumn", 0), std::ios::trunc)
      << R"({"flow": "cargo", "environment": "Autumn", "index": 0,
      "route": [[0, 240], [0, 0]], "start_s": 10, "checkpoints": [130]})";  // no loading point
  fs::remove(File("Snow", 3));

  TestEngine eng;
  eng.store().SetInt(keys::Mode, keys::kCargoModeAutumn);
  eng.store().SetInt(keys::MyLevel, 0);
  eng.BuildScene(std::string(scenes_names::Day),
                 [](Scene& s) { scenes::BuildEnvironmentScene(s, scenes::EnvironmentKind::Day); });
  scenes::CargoGameSceneOptions options;
  options.assetDir = dir_;
  eng.BuildScene(
      std::string(scenes_names::GameScene),
      [options](Scene& s) { scenes::BuildCargoGameScene(s, options); }, LoadMode::Additive);
  eng.RunSeconds(2);

  // One error per unreadable file (the arrow, finding no loading point, reports its own).
  size_t fileErrors = 0;
  for (const auto& line : eng.log().lines())
    fileErrors += line.rfind("error: ", 0) == 0 && line.find(dir_) != std::string::npos;
  EXPECT_EQ(fileErrors, 2u);
  EXPECT_TRUE(eng.LogHas(File("Autumn", 0) + ": field 'cargo_point_s'"));
  EXPECT_TRUE(eng.LogHas(File("Snow", 3)));
  Game_Controller* gc = Game_Controller::instance.get();
  ASSERT_NE(gc, nullptr);
  // The arrays stay indexed by level; the broken group holds only its start point.
  ASSERT_EQ(gc->AutumnLevels.size(), 5u);
  ASSERT_EQ(gc->SnowLevels.size(), 5u);
  EXPECT_TRUE(gc->AutumnLevels[0]->activeSelf());
  EXPECT_EQ(gc->AutumnLevels[0]->childCount(), 1u);
  EXPECT_EQ(eng.runtime().Find("Checkpoint"), nullptr);
  EXPECT_GT(gc->SnowLevels[2]->childCount(), 1u);
  EXPECT_EQ(gc->SnowLevels[3]->childCount(), 1u);
}

}  // namespace
}  // namespace bl::test
