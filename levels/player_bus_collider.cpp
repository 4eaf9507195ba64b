/*
 * Sorts the volumes the bus enters by tag into parking hits, the finish and failure, and builds
 * the timed sequences that the stops run. At a stop, an opening sequence freezes the bus, hides
 * the controls and swaps cameras; a closing one shuts the door, waits 2 s, then either releases
 * the bus or completes the level. An opening sequence must be followed by a closing one, or the
 * bus stays frozen. The finish works differently: applyBreakOnEnd makes OnUpdate hold the pedals
 * until the sequence freezes the bus.
 */
#include "levels/player_bus_collider.h"

#include <string>

#include "levels/game_managar.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace bl {

Ref<Player_Bus_Collider> Player_Bus_Collider::instance;

// Freeze and Unfreeze act on body_, so the RigidBody must sit on this same object, and this set-up
// must come before any stop or finish sequence.
void Player_Bus_Collider::OnSetUp() {
  body_ = gameObject().GetComponent<RigidBody>();
  PlayBorder("UIBorderOut");
  instance = this;
}

void Player_Bus_Collider::OnUpdate() {
  // While the flag is up the pedals are held anew on every update; either button may be unset
  // without affecting the other.
  if (!applyBreakOnEnd) return;
  if (PedalButton* b = BreakBtn.get()) b->SetHeld();
  if (PedalButton* r = ReverseBtn.get()) r->SetHeld();
}

void Player_Bus_Collider::OnTriggerEntered(Collider& other) {
  GameObject& volume = other.gameObject();
  if (volume.CompareTag("Col")) {
    // The flag is also false for the 5 s after a hit, while BusCollisionActivation runs, so a cone
    // then causes neither a sound nor a call to CheckChances.
    if (!Game_Managar::Instance->IsParkingMode) return;
    PlayNamedSound("Bus_Collision");
    Game_Managar::Instance->CheckChances();
    StartSequence("BusCollisionActivation", BusCollisionActivation());
  } else if (volume.CompareTag("chk")) {
    engine().log().Write("Checkpoint Trigger");
  } else if (volume.CompareTag("Finish")) {
    Destroy(&volume);  // the finish counts once
    // Runs on the bus's component, so it does not depend on the volume just destroyed.
    StartSequence("CheckPointRaceWin", CheckPointRaceWin());
  } else if (volume.CompareTag("Fail")) {
    const auto* why = volume.GetComponent<FailZoneCause>();
    Game_Managar::Instance->LevelFailedBy(why ? why->cause : FailCause::FailZone);
  }
}

// Frozen: held where it stands (kinematic) and unable to tip (rotation frozen). The stops give
// the two steps in different orders; both end in the same state.
void Player_Bus_Collider::Freeze(bool kinematicFirst) {
  RigidBody& body = *body_;
  if (kinematicFirst) {
    body.SetKinematic(true);
    body.SetFreezeRotation(true);
  } else {
    body.SetFreezeRotation(true);
    body.SetKinematic(true);
  }
}

void Player_Bus_Collider::Unfreeze() {
  RigidBody& body = *body_;
  body.SetFreezeRotation(false);
  body.SetKinematic(false);
}

void Player_Bus_Collider::PlayDoorSound() {
  AudioSource* door = BusDoor->gameObject().GetComponent<AudioSource>();
  if (!door) {
    engine().log().Error("Player_Bus_Collider: the door has no audio source");
    return;
  }
  door->Play();
}

void Player_Bus_Collider::PlayBorder(std::string_view state) {
  Animator* border = UiScreenBorder->GetComponent<Animator>();
  if (!border) {
    engine().log().Error("Player_Bus_Collider: the screen border has no animator");
    return;
  }
  border->Play(state);
}

// Looks the object up by name on each call. If it or its source is missing, an error is logged and
// the calling sequence carries on without the sound.
void Player_Bus_Collider::PlayNamedSound(std::string_view objectName) {
  GameObject* obj = engine().Find(objectName);
  AudioSource* source = obj ? obj->GetComponent<AudioSource>() : nullptr;
  if (!source) {
    engine().log().Error("Player_Bus_Collider: no sound object " + std::string(objectName));
    return;
  }
  source->Play();
}

Sequence Player_Bus_Collider::PickPessengers() {
  Freeze(/*kinematicFirst=*/true);
  PlayDoorSound();
  PlayBorder("UIBorderIn");
  AllControls->SetActive(false);
  BusBody->Play("BusBodyDown");
  BusDoor->Play("Bus1DoorOpen");
  DriveCam->SetActive(false);
  PessengerCamPick->SetActive(true);
  co_await Wait(2);
  PlayNamedSound("Pessenger_entring");
}

Sequence Player_Bus_Collider::PessengerPicked(Ref<GameObject> PickPoint) {
  PlayDoorSound();
  PlayBorder("UIBorderOut");
  BusDoor->Play("Bus1DoorClose");
  BusBody->Play("BusBodyUp");
  co_await Wait(2);
  // The bus stays held for the 2 s after the door starts to close, and is freed before the
  // controls return.
  Unfreeze();
  DriveCam->SetActive(true);
  PessengerCamPick->SetActive(false);
  PlayNamedSound("Goto_Destination");
  AllControls->SetActive(true);
  // Comes last because the sequence runs on this stop's component, and deactivating the stop ends
  // it.
  PickPoint->SetActive(false);
}

Sequence Player_Bus_Collider::PessengerDrop() {
  AllControls->SetActive(false);
  Freeze(/*kinematicFirst=*/false);
  DriveCam->SetActive(false);
  PessengerCamDrop->SetActive(true);
  PlayDoorSound();
  PlayBorder("UIBorderIn");
  BusDoor->Play("Bus1DoorOpen");
  BusBody->Play("BusBodyDown");
  co_await Wait(2);
  PlayNamedSound("Dropping_Pessengers");
}

Sequence Player_Bus_Collider::GoForNextJob(Ref<GameObject> PickPoint) {
  PlayDoorSound();
  PlayBorder("UIBorderOut");
  BusDoor->Play("Bus1DoorClose");
  BusBody->Play("BusBodyUp");
  co_await Wait(2);
  Unfreeze();
  DriveCam->SetActive(true);
  PessengerCamDrop->SetActive(false);
  PlayNamedSound("GoForNextJob");
  AllControls->SetActive(true);
  PickPoint->SetActive(false);
}

Sequence Player_Bus_Collider::PessengerDropped(Ref<GameObject> DropPoint) {
  PlayDoorSound();
  BusDoor->Play("Bus1DoorClose");
  BusBody->Play("BusBodyUp");
  co_await Wait(2);
  // The bus stays frozen under the drop-off camera: the result panel takes over.
  GameObject* footsteps = engine().Find("Footsteps");
  AudioSource* steps = footsteps ? footsteps->GetComponent<AudioSource>() : nullptr;
  if (steps)
    steps->SetEnabled(false);
  else
    engine().log().Error("Player_Bus_Collider: no sound object Footsteps");
  // Must precede the deactivation of DropPoint, which ends this sequence.
  Game_Managar::Instance->LevelComplete();
  DropPoint->SetActive(false);
}

Sequence Player_Bus_Collider::BusCollisionActivation() {
  CollisionAlertNotice->SetActive(true);
  // Clearing the mode is what makes the pause work, since the Col branch tests it. A hit at 0 s
  // counts, one at 3 s is ignored, and one at 6 s counts again.
  Game_Managar::Instance->IsParkingMode = false;
  co_await Wait(5);
  Game_Managar::Instance->IsParkingMode = true;
  CollisionAlertNotice->SetActive(false);
}

Sequence Player_Bus_Collider::CheckPointRaceWin() {
  // Scaled to nothing rather than hidden, so the controls' own state survives.
  AllControls->transform().SetLocalScale(Vec3::Zero());
  applyBreakOnEnd = true;
  CheckpointEndCam->SetActive(true);
  DriveCam->SetActive(false);
  BusFireworks->SetActive(true);
  PlayBorder("UIBorderIn");
  co_await Wait(3);
  co_await Wait(2);
  BusFireworks->SetActive(false);
  applyBreakOnEnd = false;
  // After 3 + 2 = 5 s of held pedals, freezing takes over from braking, so the bus stays put once
  // OnUpdate no longer holds them.
  Freeze(/*kinematicFirst=*/true);
  Game_Managar::Instance->LevelComplete();
}

}  // namespace bl
