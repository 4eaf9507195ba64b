#pragma once
// The whole game from its first screen, played headless through its controls: every scene
// registered, the build order set, the UI pressed by object name only, the autopilot ticked
// while a level is driven.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "runtime/runtime.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"

namespace bl::test {

class Player {
 public:
  explicit Player(rt::Runtime& runtime) : rt_(runtime), ui_(runtime), pilot_(runtime) {
    scenes::RegisterGameScenes(rt_);
    pilot_.pressButton = [this](std::string_view name) { return ui_.PressByName(name); };
  }

  rt::Runtime& runtime() { return rt_; }
  rt::UiSystem& ui() { return ui_; }
  double now() { return rt_.time().time(); }

  bool Loaded(std::string_view scene) {
    auto names = rt_.scenes().loadedSceneNames();
    return std::find(names.begin(), names.end(), scene) != names.end();
  }
  // Whether an object of that name is active in a loaded scene.
  bool Shown(std::string_view object) { return rt_.Find(object) != nullptr; }

  // Presses a control by name, as a finger would; false when it is not there or not pressable.
  bool Press(std::string_view name) {
    bool pressed = ui_.PressByName(name);
    rt_.RunFrame();
    return pressed;
  }

  // Runs frames (with the autopilot when `drive`) until `done` or `limitS` of game time pass.
  bool RunUntil(const std::function<bool()>& done, double limitS, bool drive = false) {
    const double end = now() + limitS;
    while (!done()) {
      if (now() >= end) return false;
      if (drive) pilot_.Tick();
      rt_.RunFrame();
    }
    return true;
  }
  void RunSeconds(double s, bool drive = false) {
    RunUntil([] { return false; }, s, drive);
  }

  // Build position 0, through the loading screen, to the showroom.
  void ReachShowroom() {
    rt_.scenes().LoadScene(0);
    ASSERT_TRUE(RunUntil([this] { return Loaded(scenes_names::MenuScene); }, 8)) << "no showroom";
  }

 private:
  rt::Runtime& rt_;
  rt::UiSystem ui_;
  scenes::Autopilot pilot_;
};

}  // namespace bl::test
