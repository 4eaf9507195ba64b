// Additive cargo scene, package clean-up, and the environment tables of the level loads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/destroy_on_load.h"
#include "shell/keys.h"
#include "shell/load_aditive_scene.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

using Names = std::vector<std::string>;

// The builder counts its own runs, so a repeated load would show even if the list of names looked
// right. GameScene is registered first, because the loader asks for it by name once frames run.
TEST(LoadAditiveScene, AddsGameSceneBesideItsOwnSceneOnce) {
  test::TestEngine eng;
  int builds = 0;
  eng.RegisterScene(std::string(scenes_names::GameScene), [&](Scene& s) {
    ++builds;
    s.CreateObject("Game_Controller");
  });
  eng.BuildScene(std::string(scenes_names::Autumn),
                 [](Scene& s) { s.CreateObject("Loader").AddComponent<LoadAditiveScene>(); });
  eng.RunFrames(5);
  // The expected names are written out instead of taken from the constants, so a changed constant
  // fails here too.
  EXPECT_EQ(eng.scenes().loadedSceneNames(), (Names{"Autumn 1", "GameScene"}));
  EXPECT_EQ(builds, 1);
}

// The cleaner sits in the default test scene and does nothing by itself; each test calls its
// clean-up by hand and then runs a frame to let destruction take effect.
class DestroyOnLoadTest : public ::testing::Test {
 protected:
  DestroyOnLoadTest() { cleaner = &eng.CreateObject("Cleaner").AddComponent<DestroyOnLoad>(); }
  test::TestEngine eng;
  DestroyOnLoad* cleaner = nullptr;
};

// Compares the number of live objects before and after and expects an empty log, so a missing
// object must not even cause a warning.
TEST_F(DestroyOnLoadTest, WithNoneOfItsObjectsPresentItDoesNothing) {
  Ref<GameObject> bus = &eng.CreateObject("Bus");
  eng.RunFrame();
  const size_t before = eng.runtime().liveObjectCount();
  cleaner->DestroyMapEtc();
  eng.RunFrame();
  EXPECT_EQ(eng.runtime().liveObjectCount(), before);
  EXPECT_TRUE(bus.valid());
  EXPECT_TRUE(eng.log().lines().empty());
}

// The child is created under the tween object and shares no listed name, so it shows that
// destroying a parent takes its children along. The references can still be asked after
// destruction, when they report themselves invalid.
TEST_F(DestroyOnLoadTest, DestroysOnlyThePackageObjectsThatExist) {
  Ref<GameObject> camera = &eng.CreateObject(std::string(package_objects::VehicleCamera));
  Ref<GameObject> tween = &eng.CreateObject(std::string(package_objects::TweenRuntime));
  Ref<GameObject> tweenChild = &eng.CreateObject("Tweens", tween.get());
  Ref<GameObject> bus = &eng.CreateObject("Bus");
  // Lookup by name sees active objects only, so a hidden one stays.
  Ref<GameObject> hiddenHud = &eng.CreateObject(std::string(package_objects::HudNavigationCanvas));
  hiddenHud->SetActive(false);
  cleaner->DestroyMapEtc();
  EXPECT_TRUE(camera.valid()) << "destruction waits for the end of the frame";
  eng.RunFrame();
  EXPECT_FALSE(camera.valid());
  EXPECT_FALSE(tween.valid());
  EXPECT_FALSE(tweenChild.valid());
  EXPECT_TRUE(bus.valid());
  EXPECT_TRUE(hiddenHud.valid());
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// The frame between the calls matters: destruction waits for its end, so only then does the second
// call meet a scene without the object.
TEST_F(DestroyOnLoadTest, CalledTwiceTheSecondCallFindsNothingLeft) {
  Ref<GameObject> hud = &eng.CreateObject(std::string(package_objects::HudNavigationCanvas));
  cleaner->DestroyMapEtc();
  eng.RunFrame();
  cleaner->DestroyMapEtc();
  eng.RunFrame();
  EXPECT_FALSE(hud.valid());
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// An empty optional means that the mode has no environment in that flow.
struct ModeRow {
  int mode;
  std::optional<std::string_view> bus;
  std::optional<std::string_view> cargo;
};

// The same number means different scenes in the two flows: mode 0 gives "Night 1" for the bus and
// "Autumn 1" for cargo. Mode 4 and the out-of-range values -1 and 99 must give nothing in either,
// not a default scene.
TEST(SceneFlowTables, EachModeHasItsEnvironmentInEachFlow) {
  const std::vector<ModeRow> rows = {
      {0, "Night 1", "Autumn 1"},       {1, "Autumn 1", "Snow 1"},
      {2, "Snow 1", "Night 1"},         {3, "Day 1", "Day 1"},
      {4, std::nullopt, std::nullopt},  {-1, std::nullopt, std::nullopt},
      {99, std::nullopt, std::nullopt},
  };
  for (const ModeRow& r : rows) {
    EXPECT_EQ(scene_flow::BusEnvironmentScene(r.mode), r.bus) << r.mode;
    EXPECT_EQ(scene_flow::CargoEnvironmentScene(r.mode), r.cargo) << r.mode;
  }
}

class LevelLoadTest : public ::testing::Test {
 protected:
  LevelLoadTest() {
    for (const char* name :
         {"Menu_Scene", "Night 1", "Autumn 1", "Snow 1", "Day 1", "BusGameScene", "GameScene"})
      eng.RegisterScene(name, [name](Scene& s) { s.CreateObject(std::string(name) + " root"); });
    eng.LoadScene("Menu_Scene");
  }
  test::TestEngine eng;
};

// The order of the list is part of the check: the environment comes first and the gameplay scene
// joins it.
TEST_F(LevelLoadTest, ALevelLoadReplacesTheOldScenesWithTheEnvironmentAndThenTheGameplay) {
  scene_flow::LoadLevelScenes(eng.engine(), "Snow 1", "BusGameScene");
  EXPECT_EQ(eng.scenes().loadedSceneNames(), Names{"Menu_Scene"})
      << "loads wait for the next frame";
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), (Names{"Snow 1", "BusGameScene"}));
}

// The cargo load starts from a running bus level, so this also shows that both scenes of the
// earlier pair are removed.
TEST_F(LevelLoadTest, BusAndCargoLevelsUseTheirOwnTables) {
  EXPECT_TRUE(scene_flow::LoadBusLevel(eng.engine(), keys::kBusModeNight));
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), (Names{"Night 1", "BusGameScene"}));
  EXPECT_TRUE(scene_flow::LoadCargoLevel(eng.engine(), keys::kCargoModeAutumn));
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), (Names{"Autumn 1", "GameScene"}));
}

// Failure shows in the return value and must leave no request behind; the extra frame would reveal
// a load that arrives late.
TEST_F(LevelLoadTest, AModeWithoutAnEnvironmentLoadsNothing) {
  EXPECT_FALSE(scene_flow::LoadBusLevel(eng.engine(), keys::kBusModeParking));
  EXPECT_FALSE(scene_flow::LoadCargoLevel(eng.engine(), 4));
  EXPECT_FALSE(eng.scenes().loadPending());
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), Names{"Menu_Scene"});
}

}  // namespace
}  // namespace bl
