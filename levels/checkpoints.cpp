/*
 * Advances a chain of route checkpoints by polling the arrow's distance, and charges the player
 * for hitting traffic. A ChechDistance run measures once and, when too far away, starts the next
 * run, so polling lasts until the arrow is reached or gone.
 */
#include "levels/checkpoints.h"

#include "levels/game_managar.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace bl {

void NextCheckpoint::OnSetUp() { StartSequence("ChechDistance", ChechDistance()); }

void NextCheckpoint::OnTriggerEntered(Collider& other) {
  if (other.gameObject().CompareTag("Player")) StartSequence("ChechDistance", ChechDistance());
}

Sequence NextCheckpoint::ChechDistance() {
  co_await Wait(kCheckPeriodS);
  Directional_Arrow* arrow = Arrow.get();
  // Without an arrow the polling ends here, as no new run is started.
  if (!arrow) co_return;
  if (Distance(arrow->transform().position(), transform().position()) > kReachDistance) {
    StartSequence("ChechDistance", ChechDistance());
    co_return;
  }
  if (GameObject* next = NextCheck.get()) {
    next->SetActive(true);
    arrow->target = next;
    Destroy(&gameObject());
    Game_Managar::Instance->CheckpointFadePenal->SetActive(true);
  } else {
    Destroy(&arrow->gameObject());
  }
  Destroy(&gameObject());
}

void Traffic_car_Collision::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  // Charged before the sound lookup, so a missing sound still costs the chance.
  Game_Managar::Instance->CheckChances();
  GameObject* sound = engine().Find("Bus_Collision");
  AudioSource* source = sound ? sound->GetComponent<AudioSource>() : nullptr;
  if (!source) {
    engine().log().Error("Traffic_car_Collision: no sound object Bus_Collision");
    return;
  }
  source->Play();
}

}  // namespace bl
