#pragma once
// A bus level played headless: the environment scene and "BusGameScene" loaded as the menu
// loads them (after storing "Mode", "My_Level" and the bus), driven by the autopilot.
#include <string>

#include "levels/game_managar.h"
#include "scenes/autopilot.h"
#include "scenes/bus_game_scene.h"
#include "scenes/environment.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {

inline void RegisterBusScenes(TestEngine& eng, scenes::BusGameSceneOptions options = {}) {
  using scenes::EnvironmentKind;
  eng.RegisterScene(std::string(scenes_names::Night),
                    [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Night); });
  eng.RegisterScene(std::string(scenes_names::Autumn),
                    [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Autumn); });
  eng.RegisterScene(std::string(scenes_names::Snow),
                    [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Snow); });
  eng.RegisterScene(std::string(scenes_names::Day),
                    [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Day); });
  eng.RegisterScene(std::string(scenes_names::BusGameScene),
                    [options](Scene& s) { scenes::BuildBusGameScene(s, options); });
}

// The environment of a bus mode; the parking levels are driven in the day city.
inline std::string_view BusEnvironment(int mode) {
  return scene_flow::BusEnvironmentScene(mode).value_or(scenes_names::Day);
}

class BusGame {
 public:
  TestEngine eng;
  scenes::Autopilot pilot{eng.engine()};

  explicit BusGame(int mode, int level, int bus = 0, scenes::BusGameSceneOptions options = {},
                   double frameSeconds = 1.0 / 60)
      : eng(frameSeconds) {
    RegisterBusScenes(eng, options);
    eng.store().SetInt(keys::Mode, mode);
    eng.store().SetInt(keys::MyLevel, level);
    eng.store().SetInt(keys::SelectedBus, bus);
    scene_flow::LoadLevelScenes(eng.engine(), BusEnvironment(mode), scenes_names::BusGameScene);
    eng.RunFrame();  // the loads, set-ups and starts
  }

  Game_Managar& manager() { return *Game_Managar::Instance; }
  bool CompleteShown() { return manager().LevelCompletePenal->activeInHierarchy(); }
  bool FailShown() { return manager().LevelFailPenal->activeInHierarchy(); }

  // Drives with the autopilot until a result panel shows or `limitS` of game time pass.
  void DriveUntilResult(double limitS) {
    const double end = eng.time().time() + limitS;
    while (eng.time().time() < end && !CompleteShown() && !FailShown()) {
      pilot.Tick();
      eng.RunFrame();
    }
  }
};

}  // namespace bl::test
