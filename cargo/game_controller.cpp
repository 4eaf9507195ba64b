/*
 * Runs one cargo mission from set-up to outcome. Set-up reads mode and level from the store, shows
 * that level and places the truck; the start then plays an introduction and gives the player
 * control. Cargo points call in to open the cargo choice or complete the mission, while hits use
 * up chances until it fails. Timed steps are sequences that switch between a standing view without
 * controls and the driving view. LevelNo ties the level shown to its reward and unlock, and
 * OutcomeShown lets only one outcome happen.
 */
#include "cargo/game_controller.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "cargo/player_behaviour.h"
#include "platform/engine.h"
#include "platform/vehicle.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "shell/sound_choice.h"

namespace bl {

// Set during set-up; the cargo points reach the controller through it and must expect it to be
// empty.
Ref<Game_Controller> Game_Controller::instance;

namespace {

// Scene references are expected to be set; a missing one is simply not touched, so a
// half-built scene still plays its sequences to the end.
void Show(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->SetActive(on);
}

void SetText(const Ref<UiText>& text, long long value) {
  if (UiText* t = text.get()) t->text = std::to_string(value);
}

// The environment columns of this flow's own mode numbering.
struct CargoEnvironment {
  // Pointers into the controller's own lists, so an entry must not outlive the controller.
  std::vector<Ref<GameObject>>* levels;
  std::vector<Ref<GameObject>>* points;
  std::string_view unlockKey;
  const char* label;
};

// Returns false for an unknown mode and leaves out unfilled, so callers must test the result
// before reading it.
bool EnvironmentFor(Game_Controller& gc, int mode, CargoEnvironment& out) {
  switch (mode) {
    case keys::kCargoModeAutumn:
      out = {&gc.AutumnLevels, &gc.AutumnLevelsPos, keys::UnlockAutumn, "Autumn"};
      return true;
    case keys::kCargoModeSnow:
      out = {&gc.SnowLevels, &gc.SnowLevelsPos, keys::UnlockSnow, "Snow"};
      return true;
    case keys::kCargoModeNight:
      out = {&gc.NightLevels, &gc.NightLevelsPos, keys::UnlockNight, "Night"};
      return true;
    case keys::kCargoModeDay:
      out = {&gc.DayLevels, &gc.DayLevelsPos, keys::UnlockDay, "Day"};
      return true;
    default:
      return false;
  }
}

bool InRange(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Pins the value to the nearest limit: 2147483647 + 319 stays 2147483647.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void Game_Controller::OnSetUp() {
  SetText(ChanceText, Chances);
  ApplyStoredSound();
  // No tunnel is left from the inside: a level starts out in the open.
  if (engine().store().GetInt(keys::TunnelPlayerEnter) != 0)
    engine().store().SetInt(keys::TunnelPlayerEnter, 0);
  engine().time().SetTimeScale(1);
  instance = this;
  scene_flow::TakeCargoPanelReturn(engine());  // a mission started: no Next is pending
  Store& store = engine().store();
  LevelNo = store.GetInt(keys::MyLevel);

  const int mode = store.GetInt(keys::Mode);
  if (InRange(mode, BgSound.size())) {
    if (AudioSource* music = BgMusic.get()) {
      music->clip = BgSound[static_cast<size_t>(mode)];
      music->Play();
    }
  } else {
    engine().log().Write("Game_Controller: no music clip for Mode " + std::to_string(mode) + " (" +
                         std::to_string(BgSound.size()) + " clips); music not started");
  }

  // All levels of every environment are hidden before one is shown, so it does not matter which
  // were left active in the scene.
  for (auto* group : {&AutumnLevels, &DayLevels, &NightLevels, &SnowLevels})
    for (const Ref<GameObject>& level : *group) Show(level, false);

  CargoEnvironment env;
  if (!EnvironmentFor(*this, mode, env)) return;  // no level for an unknown mode
  // Kept for OnStart, which picks the map colour by it.
  IsNight = mode == keys::kCargoModeNight;
  if (mode == keys::kCargoModeSnow) Show(SnowParticles, true);

  // A stored level the environment lacks falls back to its level 0 (the reward and the unlock
  // follow it), so the player gets a mission rather than an empty city.
  if (!InRange(LevelNo, env.levels->size()) || !InRange(LevelNo, env.points->size())) {
    engine().log().Write(std::string("Game_Controller: no ") + env.label + " level " +
                         std::to_string(LevelNo) + " (" + std::to_string(env.levels->size()) +
                         " groups, " + std::to_string(env.points->size()) +
                         " start points); level 0 set up instead");
    LevelNo = 0;
  }
  // Checked again because level 0 may be absent too: an environment with no groups or no start
  // points gets past the fallback.
  if (InRange(LevelNo, env.levels->size())) Show((*env.levels)[static_cast<size_t>(LevelNo)], true);
  if (InRange(LevelNo, env.points->size())) {
    // The truck is moved only when both it and the start point exist; otherwise it stays where the
    // scene put it.
    GameObject* point = (*env.points)[static_cast<size_t>(LevelNo)].get();
    GameObject* truck = PlayerVehicle.get();
    if (point && truck)
      truck->transform().SetPositionAndRotation(point->transform().position(),
                                                point->transform().rotation());
  }
}

void Game_Controller::OnStart() {
  if (UiImage* map = MapBg.get()) map->color = IsNight ? NightMapColor : DayMapColor;
  StartSequence("StartCamAnim", StartCamAnim());
}

// ------------------------------------------------------------------------------- sequences

Sequence Game_Controller::StartCamAnim() {
  // The player watches for four seconds of game time with controls and HUD hidden, then DriveView
  // hands over the truck.
  StandView();
  Show(ScreenFade, true);
  Show(StartInstructionObj, true);
  co_await Wait(4);
  DriveView();
  Show(StartInstructionObj, false);
  Show(ScreenFade, true);
}

Sequence Game_Controller::OpenCargoPenal() {
  Show(SelectCargoItemIns, true);
  // The drag set here stays on while the cargo panel is open; CloseCargoPenal takes it off again.
  StopTheTruck();
  StandView();
  Show(CheckPointFade, true);
  co_await Wait(3);
  Show(SelectCargoItemIns, false);
  Show(ScreenFade, true);
  Show(CargoPenal, true);
}

Sequence Game_Controller::CloseCargoPenal() {
  Show(CargoPenal, false);
  Show(AfterCargoIns, true);
  co_await Wait(3);
  Show(ScreenFade, true);
  // Drag is lifted only after the three seconds, together with the return of the controls, so the
  // truck cannot be driven while the instruction shows.
  SetTruckDrag(kDriveDrag);
  DriveView();
  Show(AfterCargoIns, false);
}

Sequence Game_Controller::MissionComplete() {
  Show(CompleteNotice, true);
  StopTheTruck();
  StandView();
  Show(CheckPointFade, true);
  // Pays the coins and fills the reward texts before the wait, so the figures are ready when
  // CompletePanel appears.
  CalculateScore();
  co_await Wait(3);
  Show(CompleteNotice, false);
  Show(ScreenFade, true);
  Show(CompletePanel, true);

  Store& store = engine().store();
  CargoEnvironment env;
  if (!EnvironmentFor(*this, store.GetInt(keys::Mode), env)) co_return;
  // The level played: "My_Level", or level 0 where the stored one had no level.
  const int myLevel = LevelNo;
  const int unlocked = store.GetInt(env.unlockKey);
  // Only a level at or beyond the stored unlock raises it: finishing level 2 with 2 stored writes
  // 3, while replaying level 0 changes nothing. Once 4 or more is stored it is left alone.
  if (myLevel >= unlocked && unlocked <= 3)
    store.SetInt(env.unlockKey, ClampToInt32(int64_t{myLevel} + 1));
}

Sequence Game_Controller::MissionFailed() {
  Show(FailNotice, true);
  StopTheTruck();
  StandView();
  Show(CheckPointFade, true);
  co_await Wait(3);
  Show(FailNotice, false);
  Show(ScreenFade, true);
  Show(FailPanel, true);
}

Sequence Game_Controller::GetHitWait() {
  // Opens four seconds of game time in which GetHit ignores further hits, so one long scrape costs
  // a single chance.
  CanHit = false;
  co_await Wait(4);
  CanHit = true;
}

// ------------------------------------------------------------------------------ operations

void Game_Controller::PlayerOnCargoPoint() { StartSequence("OpenCargoPenal", OpenCargoPenal()); }

void Game_Controller::ActiveCargo(int i) {
  ButtonClick();
  // The truck is looked up on each press, and one without a Player_Behaviour is logged rather than
  // ending the choice.
  GameObject* truck = PlayerVehicle.get();
  Player_Behaviour* behaviour = truck ? truck->GetComponent<Player_Behaviour>() : nullptr;
  if (!behaviour) {
    engine().log().Write("Game_Controller: PlayerVehicle has no Player_Behaviour; cargo " +
                         std::to_string(i) + " not shown");
    return;
  }
  behaviour->ActiveCargo(i);
}

void Game_Controller::SelectCargoButton() {
  ButtonClick();
  // Closing does not depend on a cargo having been picked; the choice itself goes through
  // ActiveCargo.
  StartSequence("CloseCargoPenal", CloseCargoPenal());
}

void Game_Controller::CallMissionComplete() {
  if (OutcomeShown) return;  // a lost mission is not won afterwards, nor paid twice
  // Set before the sequence starts, so a second call or a hit during the three-second notice is
  // already turned away.
  OutcomeShown = true;
  StartSequence("MissionComplete", MissionComplete());
}

void Game_Controller::GetHit() {
  if (!CanHit || OutcomeShown) return;  // a hit after the outcome changes nothing
  Show(CollidFade, true);
  // The last chance is the one that fails: starting from 3, two hits leave 2 and then 1, and the
  // third ends the mission without changing the number shown.
  if (Chances < 2) {
    OutcomeShown = true;
    StartSequence("MissionFailed", MissionFailed());
  } else {
    --Chances;
    SetText(ChanceText, Chances);
    if (UiText* text = ChanceText.get()) {
      if (Animator* anim = text->gameObject().GetComponent<Animator>()) {
        anim->SetEnabled(false);
        anim->SetEnabled(true);
      }
    }
    StartSequence("GetHitWait", GetHitWait());
  }
  PlaySound("Buzzer_Alert");
}

void Game_Controller::TrafficCollision() {
  // Feedback only: unlike GetHit it takes no chance and also works during the pause between hits
  // and after the outcome.
  Show(CollidFade, true);
  PlaySound("Buzzer_Alert");
}

void Game_Controller::CalculateScore() {
  // Level 0 pays 230 + 89 = 319 and level 4 pays 1150 + 129 = 1279. The sums are made in 64 bits
  // so that a large level number cannot overflow them.
  const int64_t level = LevelNo;
  const int64_t reward = 230 * (level + 1);
  const int64_t bonus = 10 * level + 89;
  const int64_t total = reward + bonus;
  SetText(RewardText, reward);
  SetText(BonusText, bonus);
  SetText(TotalText, total);
  Store& store = engine().store();
  // Widened so a huge stored balance or level saturates instead of wrapping round.
  store.SetInt(keys::TotalCoins, ClampToInt32(int64_t{store.GetInt(keys::TotalCoins)} + total));
}

void Game_Controller::SelectController(int ct) {
  VehicleSystem& vehicles = engine().vehicles();
  switch (ct) {  // this flow's own numbering of the buttons
    case 0:
      vehicles.SelectControlScheme(ControlScheme::SteeringWheel);
      break;
    case 1:
      vehicles.SelectControlScheme(ControlScheme::TouchButtons);
      break;
    case 2:
      vehicles.SelectControlScheme(ControlScheme::Tilt);
      break;
    default:
      break;
  }
  // Choosing a scheme also closes the pause, and an unknown number does so without changing the
  // controls.
  Resume();
}

void Game_Controller::Pause() {
  // Small but not zero, as the pause has always been.
  engine().time().SetTimeScale(kPausedTimeScale);
  // Changes only the master volume; Resume brings the player's own sound choice back from the
  // store rather than a fixed level.
  engine().audio().SetMasterVolume(kPausedVolume);
  Show(AllControlls, false);
  Show(HudCanvas, false);
  Show(PausePanel, true);
}

void Game_Controller::Resume() {
  engine().time().SetTimeScale(1);
  ApplyStoredSound();
  Show(AllControlls, true);
  Show(HudCanvas, true);
  Show(PausePanel, false);
}

void Game_Controller::NextBtn() {
  ButtonClick();
  engine().time().SetTimeScale(1);
  engine().store().SetInt(keys::IsNextBtnClick, 1);
  // The way back to the cargo panel is noted before the menu is loaded. HomeBtn leaves this out,
  // and the next mission's set-up takes the note away.
  scene_flow::ReturnToCargoPanel(engine(), engine().store().GetInt(keys::Mode));
  scene_flow::LoadSingle(engine(), scenes_names::MenuScene);
}

void Game_Controller::ReplayBtn() {
  // May be pressed from the pause, so normal time is restored before the level is loaded again.
  engine().time().SetTimeScale(1);
  ButtonClick();
  scene_flow::LoadCargoLevel(engine(), engine().store().GetInt(keys::Mode));  // unknown: none
}

void Game_Controller::HomeBtn() {
  ButtonClick();
  engine().time().SetTimeScale(1);
  scene_flow::LoadSingle(engine(), scenes_names::MenuScene);
}

void Game_Controller::ButtonClick() { PlaySound("Btn_Click"); }

void Game_Controller::OpenUrlBtn(std::string l) { engine().os().OpenUrl(l); }

// --------------------------------------------------------------------------------- helpers

void Game_Controller::SetTruckDrag(float drag) {
  // A missing truck or one without a body is passed over, so the sequences run on without it.
  GameObject* truck = PlayerVehicle.get();
  if (!truck) return;
  if (RigidBody* body = truck->GetComponent<RigidBody>()) body->SetLinearDrag(drag);
}

// Slows the truck through drag instead of setting its speed. After an outcome nothing here lifts
// it; only CloseCargoPenal restores the driving value.
void Game_Controller::StopTheTruck() { SetTruckDrag(kStopDrag); }

void Game_Controller::DriveView() {
  if (Camera* cam = DriveCam.get()) cam->SetEnabled(true);
  Show(StartAnimCam, false);
  Show(AllControlls, true);
  Show(HudCanvas, true);
}

// The exact reverse of DriveView: both switch the same four things, so anything added to one
// belongs in the other too.
void Game_Controller::StandView() {
  if (Camera* cam = DriveCam.get()) cam->SetEnabled(false);
  Show(StartAnimCam, true);
  Show(AllControlls, false);
  Show(HudCanvas, false);
}

void Game_Controller::ApplyStoredSound() { sound_choice::Apply(engine()); }

void Game_Controller::PlaySound(const char* objectName) {
  // Found by name at each call, so renaming the sound object in the scene silences it without a
  // log line.
  GameObject* obj = engine().Find(objectName);
  if (!obj) return;
  if (AudioSource* source = obj->GetComponent<AudioSource>()) source->Play();
}

}  // namespace bl
