// A first run on a fresh saved store, played through the controls by name only: the start-up
// scene, the loading screen, the showroom, the first night level finished by the autopilot, the
// reward and the unlock in the store file, the next level, and home to the modes panel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "levels/game_managar.h"
#include "runtime/sqlite_store.h"
#include "scenes/menu_scene.h"
#include "scenes/scene_names.h"
#include "scenes/startup_scenes.h"
#include "tests/scenes/flow_fixture.h"

namespace bl::test {
namespace {

namespace mn = scenes::menu_names;
namespace mo = scenes::menu_objects;

class FirstRun : public ::testing::Test {
 protected:
  FirstRun() {
    char tmpl[] = "/tmp/busline-first-run-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/save.db";
    rt::RuntimeConfig config;
    auto store = std::make_unique<rt::SqliteStore>(path_, storeLog_);
    store_ = store.get();
    config.store = std::move(store);
    runtime_ = std::make_unique<rt::Runtime>(std::move(config));
    player_ = std::make_unique<Player>(*runtime_);
  }
  ~FirstRun() override {
    player_.reset();
    runtime_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // What another process reading the file now would see.
  // once the game's writer has put it there.
  int32_t StoredInFile(std::string_view key) {
    std::string reason;
    EXPECT_TRUE(store_->Flush(reason)) << reason;
    Log log;
    rt::SqliteStore reader(path_, log, {rt::SqliteStore::Access::Read});
    return reader.GetInt(key);
  }

  std::string dir_, path_;
  Log storeLog_;
  rt::SqliteStore* store_ = nullptr;
  std::unique_ptr<rt::Runtime> runtime_;
  std::unique_ptr<Player> player_;
};

TEST_F(FirstRun, FromTheStartUpSceneThroughTheFirstNightLevelToTheNextAndHomeToTheModesPanel) {
  Player& p = *player_;
  rt::Runtime& rt = *runtime_;

  // Start-up scene, then the first loading screen at once.
  rt.scenes().LoadScene(0);
  rt.RunFrame();
  ASSERT_TRUE(p.Loaded(scenes::scene_ids::AdvertStartup));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes::scene_ids::FirstLoading); }, 1));
  const double loadingAt = p.now();

  // The showroom comes 6 s after the loading screen, not before.
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::MenuScene); }, 7));
  EXPECT_NEAR(p.now() - loadingAt, 6.0, 0.1);
  EXPECT_TRUE(p.Shown(mo::MainPanel));
  EXPECT_EQ(rt.store().GetInt(keys::Truck(0)), 1);

  // Showroom: vehicle, modes, environment Night, level 0 (level 1 is still locked).
  ASSERT_TRUE(p.Press(mn::Play));
  EXPECT_TRUE(p.Shown(mo::TruckPanel));
  ASSERT_TRUE(p.Press(mn::SelectTruck));
  ASSERT_TRUE(p.Press(mn::Environment));
  ASSERT_TRUE(p.Press(mn::Night));
  EXPECT_TRUE(p.Shown(mo::LevelPanel));
  EXPECT_FALSE(p.Press(mn::Level(1)));
  ASSERT_TRUE(p.Press(mn::Level(0)));
  ASSERT_TRUE(p.RunUntil(
      [&] { return p.Loaded(scenes_names::Night) && p.Loaded(scenes_names::BusGameScene); }, 4));
  EXPECT_FALSE(p.Loaded(scenes_names::MenuScene));
  Game_Managar* gm = Game_Managar::Instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->Mode, 0);
  EXPECT_EQ(gm->levelNo, 0);

  // The autopilot drives the level to its completion panel; the reward follows 2 s later.
  ASSERT_TRUE(p.RunUntil([&] { return gm->LevelCompletePenal->activeInHierarchy(); }, 300, true))
      << "level 0 not finished; chances " << gm->chances();
  p.RunSeconds(2.5, true);
  EXPECT_EQ(StoredInFile(keys::TotalCoins), 319);
  EXPECT_EQ(StoredInFile(keys::UnlockNight), 1);

  // Next: level 1 of the night loads.
  const Ref<Game_Managar> first = gm;
  ASSERT_TRUE(p.Press(scenes::names::BusNext));
  ASSERT_TRUE(p.RunUntil([&] { return !first && Game_Managar::Instance; }, 4));
  gm = Game_Managar::Instance.get();
  EXPECT_EQ(gm->levelNo, 1);
  EXPECT_EQ(gm->Mode, 0);
  EXPECT_TRUE(p.Loaded(scenes_names::Night));
  EXPECT_EQ(StoredInFile(keys::MyLevel), 1);

  // Home from the pause panel: the showroom opens on its modes panel.
  p.RunSeconds(1);
  ASSERT_TRUE(p.Press(scenes::names::BusPause));
  ASSERT_TRUE(p.Press(scenes::names::BusPauseHome));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::MenuScene); }, 7));
  EXPECT_TRUE(p.Shown(mo::ModesPanel));
  EXPECT_FALSE(p.Shown(mo::MainPanel));
  EXPECT_EQ(StoredInFile(keys::IsNextBtnClick), 0);
}

}  // namespace
}  // namespace bl::test
