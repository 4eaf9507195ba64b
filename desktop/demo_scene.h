#pragma once
// A small scene for trying the frontend without the game's scenes: a drivable bus on a road
// with trees, a street light, a walking passenger and a waving guard, a camera behind the bus,
// and a UI with one button ("DemoButton") that opens and shuts the bus doors and counts presses
// in the text "DemoCount".
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace bl::desktop {

constexpr Color kDemoBusColor{0.85f, 0.12f, 0.1f, 1};
constexpr Color kDemoButtonColor{0.1f, 0.8f, 0.25f, 1};
// The button's rectangle on the reference canvas (lower-left origin).
constexpr Rect kDemoButtonRect{1480, 80, 360, 140};

class DemoState : public Component {
 public:
  int presses = 0;
  Ref<Animator> door;
  Ref<UiText> count;
  void Press();
};

// Builds the demo into `scene` (its camera, light, environment, objects and UI).
void BuildDemoScene(Scene& scene);

}  // namespace bl::desktop
