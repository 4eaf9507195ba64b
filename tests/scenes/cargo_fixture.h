#pragma once
// A cargo mission played headless with every scene of the game registered: the environment of
// the stored cargo mode is loaded with the scene whose LoadAditiveScene adds "GameScene", as the
// showroom's cargo entry does, and the autopilot drives (and picks a cargo through the panel's
// buttons).
#include <string>

#include "cargo/game_controller.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "scenes/startup_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {

class CargoGame {
 public:
  TestEngine eng;
  rt::UiSystem ui{eng.engine()};
  scenes::Autopilot pilot{eng.engine()};

  CargoGame() {
    scenes::RegisterGameScenes(eng.runtime());
    pilot.pressButton = [this](std::string_view name) { return ui.PressByName(name); };
  }

  // Stores the mission as the menu does and loads its scenes; the first frame applies them
  // (and the next one the "GameScene" that LoadAditiveScene asks for).
  void Start(int mode, int level) {
    eng.store().SetInt(keys::Mode, mode);
    eng.store().SetInt(keys::MyLevel, level);
    eng.scenes().LoadScene(*scene_flow::CargoEnvironmentScene(mode), LoadMode::Single);
    eng.scenes().LoadScene(scenes::scene_ids::CargoStart, LoadMode::Additive);
    eng.RunFrames(2);
  }

  Game_Controller* controller() { return Game_Controller::instance.get(); }
  static bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  bool CompleteShown() { return controller() && Shown(controller()->CompletePanel); }
  bool FailShown() { return controller() && Shown(controller()->FailPanel); }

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
