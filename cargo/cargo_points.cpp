/*
 * Moves the player along a cargo route. Each point runs a sequence that measures its distance to
 * the arrow, and once reached it activates the next point, turns the arrow to it and destroys
 * itself. The loading point also asks Game_Controller for the cargo choice, and the last
 * checkpoint asks it to complete the mission.
 */
#include "cargo/cargo_points.h"

#include <string>

#include "cargo/game_controller.h"
#include "platform/engine.h"

namespace bl {

namespace {

bool ArrowWithinReach(const Directional_Arrow& arrow, const Transform& point) {
  return Distance(arrow.transform().position(), point.position()) <= kCargoReachDistance;
}

// Activates the next target and aims the arrow at it.
void HandOn(const Ref<GameObject>& next, const Ref<Directional_Arrow>& arrow) {
  // With no next target nothing changes, and the arrow keeps the target it had.
  GameObject* n = next.get();
  if (!n) return;
  n->SetActive(true);
  if (Directional_Arrow* a = arrow.get()) a->target = n;
}

// Looked up at the moment of use; callers must handle null, which is logged here under their name.
Game_Controller* Controller(Component& self, const char* who) {
  Game_Controller* gc = Game_Controller::instance.get();
  if (!gc) self.engine().log().Write(std::string(who) + ": no Game_Controller in the scene");
  return gc;
}

}  // namespace

void CargoPoint::OnSetUp() { StartSequence("ChechDistance", ChechDistance()); }

Sequence CargoPoint::ChechDistance() {
  for (;;) {
    // The wait comes first, so a point activated with the arrow already in reach still stands for
    // one period.
    co_await Wait(kCargoCheckPeriodS);
    Directional_Arrow* arrow = Arrow.get();
    if (!arrow) co_return;  // guidance is gone: the point stays, inert but for its trigger
    if (!ArrowWithinReach(*arrow, transform())) continue;
    if (NextCheck) {
      HandOn(NextCheck, Arrow);
      if (Game_Controller* gc = Controller(*this, "CargoPoint")) gc->PlayerOnCargoPoint();
    } else {
      Destroy(&arrow->gameObject());
    }
    Destroy(&gameObject());
    co_return;
  }
}

// Needs no arrow, so the point can still be driven through after its sequence has ended.
void CargoPoint::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  HandOn(NextCheck, Arrow);
  Destroy(&gameObject());
}

void NextCheckPoint::OnSetUp() { StartSequence("ChechDistance", ChechDistance()); }

Sequence NextCheckPoint::ChechDistance() {
  for (;;) {
    co_await Wait(kCargoCheckPeriodS);
    Directional_Arrow* arrow = Arrow.get();
    if (!arrow) co_return;
    if (!ArrowWithinReach(*arrow, transform())) continue;
    Game_Controller* gc = Controller(*this, "NextCheckPoint");
    if (NextCheck) {
      HandOn(NextCheck, Arrow);
      if (gc && gc->CheckPointFade) gc->CheckPointFade->SetActive(true);
    } else {
      if (gc) gc->CallMissionComplete();
      // Other points still holding this arrow find their reference empty at the next check and end
      // their sequences.
      Destroy(&arrow->gameObject());
    }
    Destroy(&gameObject());
    co_return;
  }
}

}  // namespace bl
