/*
 * Runs one bus level from set-up to the way out of it. OnSetUp reads the chosen level, mode and
 * bus from the store, and SetUpMode shows the level's objects and puts the bus at its start. Hits
 * and the level's end then lead to LevelFailed or LevelComplete, which bring up the result panels,
 * and Continue, Restart and HomeMenu leave through delayed steps that end in a scene load. The
 * store is what links one level to the next: Continue writes the level number there before
 * loading, and the next OnSetUp reads it.
 */
#include "levels/game_managar.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "presentation/ui_effects.h"
#include "shell/garage_levels.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "shell/sound_choice.h"

namespace bl {

Ref<Game_Managar> Game_Managar::Instance;

namespace {

// Empty references are skipped, so a scene may leave out optional panels and callers need no test
// of their own.
void Show(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->SetActive(on);
}

void Write(const Ref<UiText>& text, long long value) {
  if (UiText* t = text.get()) t->text = std::to_string(value);
}

// The parking levels (and any mode without an environment scene) are driven in the day scene,
// so a restart or next level always loads a level instead of stranding the loading screen.
std::string_view EnvironmentScene(int mode) {
  return scene_flow::BusEnvironmentScene(mode).value_or(scenes_names::Day);
}

// Adds in 64 bits and clamps, so a huge balance stops at the limit instead of wrapping negative:
// 2147483600 + 319 gives 2147483647.
int32_t SaturatingAdd(int32_t a, long long b) {
  long long sum = static_cast<long long>(a) + b;
  sum = std::clamp<long long>(sum, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(sum);
}

}  // namespace

// ----------------------------------------------------------------------------------- set-up

void Game_Managar::OnSetUp() {
  Engine& e = engine();
  if (!HornSource) HornSource = gameObject().GetComponent<AudioSource>();

  SettingsSave();
  e.graphics().SetTargetFrameRate(0);
  sound_choice::Apply(e);  // as last chosen in the showroom, the garage or the settings
  // Restart does not reset the time scale itself, so a level restarted while time was stopped
  // relies on this.
  e.time().SetTimeScale(1);
  // Checkpoints, traffic and the dashboard mirror dereference Instance without a test, so it has
  // to be set before any of them acts.
  Instance = this;

  levelNo = e.store().GetInt(keys::MyLevel);
  Mode = e.store().GetInt(keys::Mode);

  // A tunnel left from the inside in an earlier level must not flip this level's framing.
  if (e.store().GetInt(keys::TunnelPlayerEnter) != 0) e.store().SetInt(keys::TunnelPlayerEnter, 0);

  // A stored bus the scene lacks falls back to bus 0, so the level still has a bus to drive.
  int bus = e.store().GetInt(keys::SelectedBus);
  // With no buses at all every number is out of range; the fallback to 0 is then still not a valid
  // index, hence the separate test for an empty list below.
  if (bus < 0 || bus >= static_cast<int>(AllBuses.size())) {
    e.log().Write("Game_Managar: SelectedBus " + std::to_string(bus) + " is out of range for " +
                  std::to_string(AllBuses.size()) + " buses; bus 0 activated instead");
    bus = 0;
  }
  if (!AllBuses.empty()) {
    // All are hidden first so that only the chosen bus stays active, whatever the scene had
    // switched on.
    for (const auto& b : AllBuses) Show(b, false);
    PlayerBus = AllBuses[static_cast<size_t>(bus)];
    Show(PlayerBus, true);
  }

  SetUpMode();
}

// Maps a stored mode to its level list, or null for a mode without one. The numbering must stay
// the same as in startPoints, because SetUpMode uses one level number as the index into both
// lists.
std::vector<Ref<GameObject>>* Game_Managar::levelGroups(int mode) {
  switch (mode) {
    case 0:
      return &NightLevels;
    case 1:
      return &AutumnLevels;
    case 2:
      return &SnowLevels;
    case 3:
      return &DayLevels;
    case 4:
      return &AdventureBusParkingLevels;
    default:
      return nullptr;
  }
}

std::vector<Ref<GameObject>>* Game_Managar::startPoints(int mode) {
  switch (mode) {
    case 0:
      return &NightLevelsPos;
    case 1:
      return &AutumnLevelsPos;
    case 2:
      return &SnowLevelsPos;
    case 3:
      return &DayLevelsPos;
    case 4:
      return &AdventureBusParkingLevelsPos;
    default:
      return nullptr;
  }
}

void Game_Managar::SetUpMode() {
  std::vector<Ref<GameObject>>* groups = levelGroups(Mode);
  std::vector<Ref<GameObject>>* points = startPoints(Mode);
  if (!groups || !points) return;  // no level of this mode lives in the gameplay scene
  Engine& e = engine();

  e.log().Write("Mode:" + std::to_string(Mode));
  Show(DamageChance, true);
  // Both texts start from the same number; only ChanceText is rewritten as chances are lost.
  Write(TotalChance, Chances);
  Write(ChanceText, Chances);
  if (Mode == keys::kBusModeParking) IsParkingMode = true;

  // A stored level the mode lacks falls back to its level 0 (rewards and unlocks follow it),
  // so the player gets a level to play rather than an empty city.
  if (levelNo < 0 || levelNo >= static_cast<int>(groups->size()) ||
      levelNo >= static_cast<int>(points->size())) {
    e.log().Write("Game_Managar: My_Level " + std::to_string(levelNo) +
                  " is out of range for the " + std::to_string(groups->size()) +
                  " level groups and " + std::to_string(points->size()) + " start points of mode " +
                  std::to_string(Mode) + "; level 0 set up instead");
    levelNo = 0;
  }
  // The bounds are tested again because level 0 may be missing too, when either list is empty.
  // With 8 groups and 5 start points, level 6 fails the test above and level 0 is used for both.
  if (levelNo < static_cast<int>(groups->size())) Show((*groups)[levelNo], true);
  if (levelNo < static_cast<int>(points->size())) {
    if (GameObject* bus = PlayerBus.get()) {
      if (GameObject* start = (*points)[levelNo].get()) {
        bus->transform().SetPosition(start->transform().position());
        bus->transform().SetRotation(start->transform().rotation());
      }
    }
  }

  if (Mode == keys::kBusModeSnow) {
    Show(SnowObj, true);
    GameObject* marker = e.Find("CheckpointCollider");
    BoxCollider* box = marker ? marker->GetComponent<BoxCollider>() : nullptr;
    if (box)
      box->SetEnabled(true);
    else
      e.log().Write("Game_Managar: no \"CheckpointCollider\" with a box trigger in the scene");
  } else if (Mode == keys::kBusModeParking) {
    if (GameObject* drop = e.Find("DropLast"))
      drop->SetActive(false);
    else
      e.log().Write("Game_Managar: no \"DropLast\" in the scene");
  }
}

void Game_Managar::OnEnable() { engine().adverts().HideAllBanners(); }

// The sliders are the source of both volumes: a volume set elsewhere is overwritten on the next
// frame while its slider exists.
void Game_Managar::OnUpdate() {
  AudioSource* click = ButtonClick.get();
  UiSlider* sound = SoundSlider.get();
  if (click && sound) click->volume = sound->value();
  AudioSource* music = MusicSound.get();
  UiSlider* musicSlider = MusicSlider.get();
  if (music && musicSlider) music->volume = musicSlider->value();
}

// Loads the stored settings into the sliders and the graphics; it writes nothing to the store.
// Without a stored volume the slider takes the audio source's current one, so that OnUpdate does
// not change the loudness when it copies the slider back.
void Game_Managar::SettingsSave() {
  Store& store = engine().store();
  if (UiSlider* s = SoundSlider.get()) {
    float fallback = ButtonClick ? ButtonClick->volume : s->value();
    s->SetValue(store.GetFloat(keys::SoundVolume, fallback));
  }
  if (UiSlider* s = MusicSlider.get()) {
    float fallback = MusicSound ? MusicSound->volume : s->value();
    s->SetValue(store.GetFloat(keys::MusicVolume, fallback));
  }
  QIndex = store.GetInt(keys::QualityIndex);
  engine().graphics().SetQualityLevel(QIndex);
}

void Game_Managar::NextBtnClick() {
  if (ButtonClick) ButtonClick->PlayOneShot(NextBtnClip);
}

void Game_Managar::BackBtnClick() {
  if (ButtonClick) ButtonClick->PlayOneShot(BackBtnClip);
}

void Game_Managar::LevelBtnClick() {
  if (ButtonClick) ButtonClick->PlayOneShot(LevelBtnClip);
}

// ---------------------------------------------------------------------------------- outcome

void Game_Managar::CheckChances() {
  Show(CollisionRedFade, true);
  // The last chance is not counted down: with 3 chances, two hits leave 1, and the third fails the
  // level with the text still showing 1.
  if (Chances < 2) {
    LevelFailedBy(FailCause::Hits);
    return;
  }
  --Chances;
  Write(ChanceText, Chances);
}

void Game_Managar::LevelFailedBy(FailCause cause) {
  // The first cause is kept, so a later failure cannot replace the reason the level was lost.
  if (failCause_ == FailCause::None) failCause_ = cause;
  LevelFailed();
}

void Game_Managar::LevelFailed() {
  Show(UIAllControls, false);
  Show(LevelFailPenal, true);
  Show(LoadingAdvertisementPanel, true);
  Adverts& ads = engine().adverts();
  ads.HideAllBanners();
  ads.HideBottomLeftBanner();
  // The advert panel covers the screen until this delayed call hides it again and shows the
  // adverts.
  Invoke("OnGamePlayMainPanels", 1, [this] { OnGamePlayMainPanels(); });
}

void Game_Managar::LevelComplete() {
  Engine& e = engine();
  if (std::string_view key = keys::BusUnlockKey(Mode); !key.empty()) {
    int unlocked = e.store().GetInt(key);
    // The stored value only moves forward: finishing level 2 with 2 stored writes 3, while a
    // replay with 5 stored leaves it alone. Levels above 5 write nothing, so 6 is the highest
    // value set here.
    if (levelNo <= 5 && unlocked <= levelNo + 1) e.store().SetInt(key, levelNo + 1);
  }
  garage_levels::LevelCompleted(e.store(), Mode, levelNo);  // the garage's families open too
  Invoke("CalculateScore", 2, [this] { CalculateScore(); });
  Show(UIAllControls, false);
  Show(LevelCompletePenal, true);
  if (GameObject* bus = PlayerBus.get()) {
    if (auto* vehicle = bus->GetComponentInChildren<VehicleController>()) vehicle->StopEngine();
  }
  if (AudioSource* music = MusicSound.get()) music->gameObject().SetActive(false);
  Show(LoadingAdvertisementPanel, true);
  e.adverts().HideAllBanners();
  e.adverts().HideBottomLeftBanner();
  Invoke("OnGamePlayMainPanels", 1, [this] { OnGamePlayMainPanels(); });
}

// Level 0 pays 230 + 89 = 319 coins and level 3 pays 920 + 119 = 1039. The coins are credited
// here, not in LevelComplete, which schedules this call 2 s later.
void Game_Managar::CalculateScore() {
  long long reward = 230LL * levelNo + 230;
  long long bonus = 10LL * levelNo + 89;
  long long total = reward + bonus;
  Write(RewardText, reward);
  Write(BonusText, bonus);
  Write(TotalText, total);
  Store& store = engine().store();
  store.SetInt(keys::TotalCoins, SaturatingAdd(store.GetInt(keys::TotalCoins), total));
  if (UiText* text = RewardText.get()) {
    if (auto* countUp = text->gameObject().GetComponent<TextCount>()) countUp->SetEnabled(true);
  }
}

void Game_Managar::OnGamePlayMainPanels() {
  Show(LoadingAdvertisementPanel, false);
  Adverts& ads = engine().adverts();
  ads.HideAllBanners();
  ads.ShowRectBannerBottomLeft();
  ads.ShowInterstitial();
}

// ------------------------------------------------------------------------------- navigation

void Game_Managar::Continue() {
  Engine& e = engine();
  LevelBtnClick();
  e.time().SetTimeScale(1);
  e.store().SetInt(keys::IsNextBtnClick, 1);
  e.adverts().HideAllBanners();
  e.adverts().HideBottomLeftBanner();

  std::string_view key = keys::BusUnlockKey(Mode);
  if (key.empty()) {
    // The parking levels have no unlock key, yet their next button must still lead somewhere:
    // on to the next parking level, or home after the last one.
    if (Mode != keys::kBusModeParking) return;
    // With 10 parking levels, level 8 leads to 9, and level 9 goes home.
    if (static_cast<size_t>(levelNo) + 1 < AdventureBusParkingLevels.size()) {
      e.store().SetInt(keys::MyLevel, levelNo + 1);
      Invoke("OnNext", 0, [this] { OnNext(); });
    } else {
      Invoke("OnHome", 1, [this] { OnHome(); });
    }
    return;
  }
  // A replayed earlier level leads on as well: the next level is unlocked already.
  if (levelNo > 5) {
    Invoke("OnHome", 1, [this] { OnHome(); });
    return;
  }
  // Written before the load is scheduled, because the new scene's OnSetUp takes its level from the
  // store.
  e.store().SetInt(keys::MyLevel, levelNo + 1);
  Invoke("OnNext", 0, [this] { OnNext(); });
}

void Game_Managar::Restart() {
  NextBtnClick();
  engine().adverts().HideAllBanners();
  engine().adverts().HideBottomLeftBanner();
  OnRestart();
}

// The stored level is left untouched, so loading the scenes again sets up the same one.
void Game_Managar::OnRestart() {
  Show(Loading, true);
  LoadLevelScenes();
}

void Game_Managar::HomeMenu() {
  Engine& e = engine();
  LevelBtnClick();
  e.time().SetTimeScale(1);
  Show(LoadingAdvertisementPanel, true);
  e.adverts().HideAllBanners();
  e.adverts().HideBottomLeftBanner();
  Invoke("OnHome", 1, [this] { OnHome(); });
}

// Reached one second after HomeMenu or after Continue on a last level. The menu loads another 4 s
// later, about 5 s after the button, with the loading screen shown meanwhile.
void Game_Managar::OnHome() {
  engine().adverts().ShowInterstitial();
  engine().adverts().ShowTopBanner();
  Show(LoadingAdvertisementPanel, false);
  Show(Loading, true);
  Invoke("LoadingScene", 4, [this] { LoadingScene(); });
}

void Game_Managar::OnNext() {
  Show(Loading, true);
  Invoke("LoadingNextScene", 2, [this] { LoadingNextScene(); });
}

void Game_Managar::LoadingScene() { scene_flow::LoadSingle(engine(), scenes_names::MenuScene); }

void Game_Managar::LoadingNextScene() { LoadLevelScenes(); }

void Game_Managar::LoadLevelScenes() {
  // The mode is read from the store, as the next OnSetUp will do, so the environment scene and the
  // level set up in it agree.
  int mode = engine().store().GetInt(keys::Mode);
  scene_flow::LoadLevelScenes(engine(), EnvironmentScene(mode), scenes_names::BusGameScene);
}

}  // namespace bl
