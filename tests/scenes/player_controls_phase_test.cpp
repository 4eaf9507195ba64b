// The player's controls run in a frame phase of their own: the hooks of the on-screen controls
// never run inside physics, whatever switches them (control schemes, vehicles, scene loads).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "scenes/bus_game_scene.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/game_scenes.h"
#include "scenes/startup_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

using rt::FramePhase;

// Records the frame phase each time its object's controls come on or go off.
class PhaseProbe : public Component {
 public:
  rt::Runtime* runtime = nullptr;
  std::vector<FramePhase>* seen = nullptr;
  void OnEnable() override { seen->push_back(runtime->framePhase()); }
  void OnDisable() override { seen->push_back(runtime->framePhase()); }
};

class ControlHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::RegisterGameScenes(eng.runtime());
    // The game's own scenes, with a probe beside every on-screen control and pedal.
    eng.RegisterScene(std::string(scenes_names::BusGameScene), [this](Scene& s) {
      scenes::BuildBusGameScene(s);
      AddProbes();
    });
    eng.RegisterScene(std::string(scenes_names::GameScene), [this](Scene& s) {
      scenes::BuildCargoGameScene(s);
      AddProbes();
    });
  }
  void AddProbes() {
    eng.engine().ForEachObject([this](GameObject& o) {
      if (!o.GetComponent<OnScreenControl>() && !o.GetComponent<PedalButton>()) return;
      if (o.GetComponent<PhaseProbe>()) return;
      auto& p = o.AddComponent<PhaseProbe>();
      p.runtime = &eng.runtime();
      p.seen = &seen;
    });
  }
  void SwitchSchemes() {
    for (ControlScheme s : {ControlScheme::SteeringWheel, ControlScheme::Tilt,
                            ControlScheme::TouchButtons, ControlScheme::SteeringWheel}) {
      eng.engine().vehicles().SelectControlScheme(s);
      eng.RunFrames(2);
    }
  }
  void LoadBusLevel(int bus) {
    eng.store().SetInt(keys::Mode, keys::kBusModeNight);
    eng.store().SetInt(keys::MyLevel, 0);
    eng.store().SetInt(keys::SelectedBus, bus);
    ASSERT_TRUE(scene_flow::LoadBusLevel(eng.engine(), keys::kBusModeNight));
    eng.RunFrames(3);
  }
  size_t Count(FramePhase p) const {
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), p));
  }

  TestEngine eng;
  std::vector<FramePhase> seen;
};

TEST_F(ControlHooks, NeverRunInsidePhysicsAcrossSchemesVehiclesAndSceneLoads) {
  LoadBusLevel(0);
  SwitchSchemes();
  const size_t byScheme = Count(FramePhase::PlayerControls);

  // Another bus takes over in the middle of the level, and the scheme changes in that frame.
  Game_Managar& gm = *Game_Managar::Instance;
  ASSERT_GE(gm.AllBuses.size(), 2u);
  GameObject* cam = eng.engine().Find("DriveCam");
  ASSERT_NE(cam, nullptr);
  gm.PlayerBus->SetActive(false);
  gm.AllBuses[1]->SetActive(true);
  cam->GetComponent<FollowCamera>()->target = gm.AllBuses[1];
  eng.engine().vehicles().SelectControlScheme(ControlScheme::TouchButtons);
  eng.RunFrames(3);
  EXPECT_EQ(eng.runtime().playerControls().PlayerVehicle(),
            gm.AllBuses[1]->GetComponent<VehicleController>());

  // The level again with another bus, then a cargo mission.
  LoadBusLevel(3);
  SwitchSchemes();
  eng.store().SetInt(keys::Mode, keys::kCargoModeAutumn);
  eng.store().SetInt(keys::MyLevel, 0);
  eng.scenes().LoadScene(*scene_flow::CargoEnvironmentScene(keys::kCargoModeAutumn),
                         LoadMode::Single);
  eng.scenes().LoadScene(scenes::scene_ids::CargoStart, LoadMode::Additive);
  eng.RunFrames(3);
  SwitchSchemes();

  EXPECT_EQ(Count(FramePhase::Physics), 0u);
  // The probes saw the switches: scene loads switch the controls on, schemes in their phase.
  EXPECT_GT(byScheme, 0u);
  EXPECT_GT(Count(FramePhase::PlayerControls), byScheme);
  EXPECT_GT(Count(FramePhase::Loads), 0u);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

}  // namespace
}  // namespace bl::test
