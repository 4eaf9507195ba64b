// The in-game control operations of the level manager: pause and resume, the control scheme,
// the indicator buttons with their blinking, the horn button and web links.
#include <random>

#include "levels/game_managar.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "shell/keys.h"
#include "shell/sound_choice.h"

namespace bl {
namespace {

// The player vehicle is whatever the live follow camera follows. During a cut-scene the follow
// camera is off and the bus is already held by the stop, so there is nothing to do.
RigidBody* FollowedVehicleBody(Engine& engine) {
  FollowCamera* cam = engine.FindComponent<FollowCamera>();
  GameObject* vehicle = cam ? cam->target.get() : nullptr;
  return vehicle ? vehicle->GetComponentInParent<RigidBody>() : nullptr;
}

void ApplyStoredMute(Engine& engine) { sound_choice::Apply(engine); }

std::minstd_rand& HornRandom() {
  static std::minstd_rand rng{std::random_device{}()};
  return rng;
}

}  // namespace

void Game_Managar::Pause() {
  NextBtnClick();
  engine().audio().SetMasterVolume(0.05f);  // muted or not, the pause panel is heard quietly
  if (RigidBody* body = FollowedVehicleBody(engine())) body->SetKinematic(true);
  UIAllControls->SetActive(false);
  LevelPausePenal->SetActive(true);
  LoadingAdvertisementPanel->SetActive(true);
  engine().adverts().HideAllBanners();
  // Time keeps running while paused: traffic and sequences carry on.
  Invoke("OnGamePlayMainPanels", 1, [this] { OnGamePlayMainPanels(); });
}

void Game_Managar::Resume() {
  BackBtnClick();
  ApplyStoredMute(engine());
  engine().time().SetTimeScale(1);
  UIAllControls->SetActive(true);
  LevelPausePenal->SetActive(false);
  if (RigidBody* body = FollowedVehicleBody(engine())) body->SetKinematic(false);
  engine().adverts().HideAllBanners();
  engine().adverts().HideBottomLeftBanner();
}

void Game_Managar::SelectController(int ct) {
  if (ct == keys::kControlTouch || ct == keys::kControlWheel || ct == keys::kControlTilt)
    engine().vehicles().SelectControlScheme(static_cast<ControlScheme>(ct));
  engine().store().SetInt(keys::ControlIndex, ct);
}

void Game_Managar::OnLeftIndicatorYes() {
  StartSequence("LeftIndicators", LeftIndicators());
  OnRightIndicatorNo();
}

void Game_Managar::OnRightIndicatorYes() {
  StartSequence("RightIndicators", RightIndicators());
  OnLeftIndicatorNo();
}

void Game_Managar::OnLeftIndicatorNo() {
  StopSequences("LeftIndicators");
  LeftIndicatorBtn->sprite = LeftIndicatorOrg;
}

void Game_Managar::OnRightIndicatorNo() {
  StopSequences("RightIndicators");
  RightIndicatorBtn->sprite = RightIndicatorOrg;
}

// Blinks until stopped, lit for the second half of each second.
Sequence Game_Managar::LeftIndicators() {
  for (;;) {
    co_await Wait(0.5);
    LeftIndicatorBtn->sprite = LeftIndicatorYellow;
    co_await Wait(0.5);
    LeftIndicatorBtn->sprite = LeftIndicatorOrg;
  }
}

Sequence Game_Managar::RightIndicators() {
  for (;;) {
    co_await Wait(0.5);
    RightIndicatorBtn->sprite = RightIndicatorYellow;
    co_await Wait(0.5);
    RightIndicatorBtn->sprite = RightIndicatorOrg;
  }
}

void Game_Managar::BusHornBtn() {
  // Without a clip there is nothing to sound; the button stays silent.
  if (BusHorns.empty()) return;
  NextBtnClick();
  std::uniform_int_distribution<size_t> pick(0, BusHorns.size() - 1);
  AudioSource& horn = *HornSource;
  horn.clip = BusHorns[pick(HornRandom())];
  horn.Play();
}

void Game_Managar::OpenUrl(std::string str) { engine().os().OpenUrl(str); }

}  // namespace bl
