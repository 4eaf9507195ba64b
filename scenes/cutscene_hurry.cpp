/*
 * Reads the current state of the bus's screen border animator to tell whether a cut-scene is
 * playing; only then, with the input held, does the frame count rise from 1.
 */
#include "scenes/cutscene_hurry.h"

#include "levels/player_bus_collider.h"
#include "platform/animation.h"

namespace bl::scenes {

bool CutSceneRunning(Engine& engine) {
  (void)engine;
  Player_Bus_Collider* bus = Player_Bus_Collider::instance.get();
  if (!bus || !bus->isLive() || !bus->UiScreenBorder) return false;
  const Animator* border = bus->UiScreenBorder->GetComponent<Animator>();
  return border && border->currentState() == "UIBorderIn";
}

int FramesPerPresent(Engine& engine, bool hurryHeld) {
  return hurryHeld && CutSceneRunning(engine) ? kCutSceneHurry : 1;
}

}  // namespace bl::scenes
