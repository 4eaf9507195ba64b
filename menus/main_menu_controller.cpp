/*
 * Takes the player from the main panel through bus, mode, environment and level choice to the
 * start of a level. Each step forward shows one panel and hides the last, and choices travel
 * through the store, not as arguments: LoadLevel reads back the mode that SelectMode wrote. SkinNo
 * and SeatNo hold the skin being looked at; they are loaded at set-up and written back only by
 * SelectTruck. The bus, its light, the bars and the price are drawn from these two numbers.
 */
#include "menus/main_menu_controller.h"

#include <cstdint>
#include <string_view>

#include "menus/menu_util.h"
#include "platform/engine.h"
#include "presentation/ui_effects.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "shell/sound_choice.h"

namespace bl {

namespace {

constexpr std::string_view kOwner = "MainMenuController";
// Bounds the lookup in UpdateCarSpecification. NextTruckSkin wraps at a literal 3, the last index,
// so a change in the number of skins has to be made in both places.
constexpr int kSkinCount = 4;

// Slider values per skin, in the order Accelration, Speed, Brake, Power.
struct SkinSpecification {
  float accelration, speed, brake, power;
};
// A row left out while kSkinCount is raised still compiles and is filled with zeros, which would
// set that skin's sliders to 0.
constexpr SkinSpecification kSpecifications[kSkinCount] = {
    {0.8f, 0.3f, 0.8f, 0.7f},
    {0.6f, 0.4f, 0.7f, 0.9f},
    {0.4f, 0.5f, 0.9f, 0.8f},
    {0.3f, 0.6f, 0.8f, 0.75f},
};

void SetText(const Ref<UiText>& text, int value) {
  if (UiText* t = text.get()) t->text = std::to_string(value);
}

void SetMaterial(const Ref<MeshRenderer>& renderer, const MaterialRef& material) {
  if (MeshRenderer* r = renderer.get()) r->SetMaterial(material);
}

void SetSliderValue(const Ref<UiSlider>& slider, float value) {
  if (UiSlider* s = slider.get()) s->SetValue(value);
}

// Called once the slider has its new value; a slider without the animation component shows the
// value without the motion.
void AnimateBar(const Ref<UiSlider>& slider) {
  UiSlider* s = slider.get();
  if (!s) return;
  if (auto* bar = s->gameObject().GetComponent<Animate_Specification_Slider>()) bar->AnimateNow();
}

// An object that lacks the component is left as it is, so callers need not check for it.
template <class T>
void EnableComponent(GameObject& obj, bool on) {
  if (T* c = obj.GetComponent<T>()) c->SetEnabled(on);
}

void SetChildActive(GameObject& obj, size_t index, bool on) {
  if (GameObject* c = obj.child(index)) c->SetActive(on);
}

void SetStars(GameObject& button, const Sprite& sprite) {
  if (GameObject* c = button.child(0))
    if (auto* image = c->GetComponent<UiImage>()) image->sprite = sprite;
}

void SetStatus(GameObject& button, const char* text, Color color) {
  if (GameObject* c = button.child(1)) {
    if (auto* t = c->GetComponent<UiText>()) {
      t->text = text;
      t->color = color;
    }
  }
}

}  // namespace

// ----------------------------------------------------------------------------------- set-up

void MainMenuController::OnSetUp() {
  Engine& e = engine();
  Store& store = e.store();
  // Written before the first skin step, so that NextTruckSkin finds the starting skin owned when
  // the round comes back to 0.
  store.SetInt(keys::Truck(0), 1);
  SkinNo = store.GetInt(keys::TruckSkin);
  SeatNo = store.GetInt(keys::TruckSeatNo);
  Paint();

  // A one-time request: it is cleared as it is read, so the next opening starts on the main panel
  // unless the flag has been set anew.
  if (store.GetInt(keys::IsNextBtnClick) == 1) {
    store.SetInt(keys::IsNextBtnClick, 0);
    menus::Show(UIMainMenu, false);
    menus::Show(UiModesPenal, true);
  }

  sound_choice::Apply(e);

  ShowLight();
  UpdateAllCoinsText();
}

void MainMenuController::OnEnable() {
  Adverts& ads = engine().adverts();
  // The settings and exit panels put up a rectangular banner; hiding everything first leaves the
  // top banner as the only one asked for.
  ads.HideAllBanners();
  ads.ShowTopBanner();
}

// Body and doors share the skin's material, while the seats follow their own number. A number
// without an entry in its list leaves those parts in the material they have.
void MainMenuController::Paint() {
  Log& log = engine().log();
  if (const MaterialRef* body = menus::Entry(BusMat, SkinNo, log, kOwner, "BusMat")) {
    SetMaterial(BusBody, *body);
    SetMaterial(BusDoor1, *body);
    SetMaterial(BusDoor2, *body);
    SetMaterial(BusDoor3, *body);
  }
  if (const MaterialRef* seat = menus::Entry(SeatMat, SeatNo, log, kOwner, "SeatMat"))
    SetMaterial(BusSeats, *seat);
}

void MainMenuController::ShowLight() {
  // Checked before any light goes off: for a skin without an entry the light already on stays on,
  // and the direct index below is not reached.
  if (!menus::Entry(TruckLightPng, SkinNo, engine().log(), kOwner, "TruckLightPng")) return;
  // Switching them all off first saves remembering which one was on.
  for (const auto& light : TruckLightPng) menus::Show(light, false);
  menus::Show(TruckLightPng[static_cast<size_t>(SkinNo)], true);
}

// ----------------------------------------------------------------------------------- clicks

void MainMenuController::NextBtnClick() { menus::PlayClick(ButtonClick, NextBtnClip); }
void MainMenuController::BackBtnClick() { menus::PlayClick(ButtonClick, BackBtnClip); }
void MainMenuController::LevelBtnClick() { menus::PlayClick(ButtonClick, LevelBtnClip); }

void MainMenuController::UpdateAllCoinsText() {
  int coins = engine().store().GetInt(keys::TotalCoins);
  if (coins <= 0) return;  // texts keep their figure while the balance is not positive
  for (const auto& text : AllCoinsText) SetText(text, coins);
}

// ------------------------------------------------------------------------------ vehicle panel

void MainMenuController::SelectPlay() {
  NextBtnClick();
  menus::Show(UiScreenFade, true);
  menus::Show(UIMainMenu, false);
  menus::Show(UiTruckPenal, true);
  // Set-up does not touch the bars, so they are filled here for the skin on show.
  UpdateCarSpecification();
}

// A preview only: the new skin lives in SkinNo and SeatNo until SelectTruck stores it, and the
// next set-up goes back to the stored one.
void MainMenuController::NextTruckSkin() {
  if (Animator* a = BusAnimator.get()) a->Play("MMBus", 0, 0.1f);
  if (TruckObj && TransformPos)
    TruckObj->transform().SetPosition(TransformPos->transform().position());

  ++SkinNo;
  ++SeatNo;
  // Either number passing 3 sends both to 0. From 3 and 3 the step gives 4 and 4, then 0 and 0; a
  // stored pair of 1 and 3 also becomes 0 and 0, which brings the two back in line.
  if (SkinNo > 3 || SeatNo > 3) SkinNo = SeatNo = 0;
  Paint();
  ShowLight();

  // Only a stored 1 counts as owned, and it decides which of the two buttons is visible.
  const bool owned = engine().store().GetInt(keys::Truck(SkinNo)) == 1;
  menus::Show(BuyThisTruckBtn, !owned);
  menus::Show(SelectTruckBtn, owned);
  if (const int* price = menus::Entry(TruckPrice, SkinNo, engine().log(), kOwner, "TruckPrice"))
    SetText(TruckPriceText, *price);
  UpdateCarSpecification();
  LevelBtnClick();
}

void MainMenuController::UpdateCarSpecification() {
  // For a number outside the table the sliders keep their values, but the bars still animate.
  if (SkinNo >= 0 && SkinNo < kSkinCount) {
    const SkinSpecification& s = kSpecifications[SkinNo];
    SetSliderValue(Brake, s.brake);
    SetSliderValue(Speed, s.speed);
    SetSliderValue(Accelration, s.accelration);
    SetSliderValue(Power, s.power);
  }
  AnimateBar(Accelration);
  AnimateBar(Brake);
  AnimateBar(Speed);
  AnimateBar(Power);
}

void MainMenuController::BuyTruckBody() {
  Engine& e = engine();
  Store& store = e.store();
  const int* price = menus::Entry(TruckPrice, SkinNo, e.log(), kOwner, "TruckPrice");
  if (price && *price < 0) {
    e.log().Write("MainMenuController: TruckPrice " + std::to_string(*price) + " of skin " +
                  std::to_string(SkinNo) + " is negative; nothing bought");
    // Dropping the price skips both branches below, so no coins move and no low-coins panel opens;
    // only the click is played.
    price = nullptr;
  }
  const int32_t coins = store.GetInt(keys::TotalCoins);
  // A balance equal to the price is enough. With 500 coins and a price of 300, 200 is stored, the
  // skin's flag becomes 1 and the buttons swap without waiting for another skin step. With 200
  // coins nothing is stored and the low-coins panel opens.
  if (price && coins >= *price) {
    // Both are non-negative with coins >= price, so the balance stays at 0 or above.
    const int32_t left = coins - *price;
    store.SetInt(keys::TotalCoins, left);
    e.log().Write("Truck" + std::to_string(SkinNo) + "TotalCoins : " + std::to_string(left));
    store.SetInt(keys::Truck(SkinNo), 1);
    UpdateAllCoinsText();
    menus::Show(BuyThisTruckBtn, false);
    menus::Show(SelectTruckBtn, true);
  } else if (price) {
    if (UiText* t = LowCoinsText.get()) t->text = menus::LowCoinsLine(*price, coins);
    menus::Show(LowCoinsPenal, true);
  }
  NextBtnClick();
}

void MainMenuController::SelectTruck() {
  NextBtnClick();
  menus::Show(UiScreenFade, true);
  menus::Show(UiTruckPenal, false);
  menus::Show(UiModesPenal, true);
  Store& store = engine().store();
  // This makes the preview permanent. Both numbers are stored together because OnSetUp reads both
  // to paint the bus.
  store.SetInt(keys::TruckSkin, SkinNo);
  store.SetInt(keys::TruckSeatNo, SeatNo);
}

// ---------------------------------------------------------------------- environment and levels

void MainMenuController::SelectEnvironmentMode() {
  NextBtnClick();
  menus::Show(UiEnvironmentPenal, true);
  menus::Show(UiModesPenal, false);
}

// The Animator goes off here and in SetUnlocked, because only the current level moves and
// SelectMode switches that one on afterwards. The shine effect is not touched; ResetLevels takes
// care of it.
void MainMenuController::SetLocked(UiButton& button) {
  GameObject& o = button.gameObject();
  button.SetEnabled(false);
  SetStars(o, LevelLockedStars);
  SetStatus(o, "Locked", Color::White());
  SetChildActive(o, 2, false);
  SetChildActive(o, 3, true);
  EnableComponent<Animator>(o, false);
}

void MainMenuController::SetUnlocked(UiButton& button) {
  GameObject& o = button.gameObject();
  button.SetEnabled(true);
  SetStars(o, LevelUnlockedStars);
  SetStatus(o, "Unlocked", Color::Yellow());
  SetChildActive(o, 2, true);
  SetChildActive(o, 3, false);
  EnableComponent<Animator>(o, false);
}

void MainMenuController::SelectMode(int mode) {
  NextBtnClick();
  menus::Show(UiEnvironmentPenal, false);
  menus::Show(UiLevelPenal, true);
  menus::Show(UiScreenFade, true);
  Engine& e = engine();
  e.store().SetInt(keys::Mode, mode);

  std::string_view key = keys::BusUnlockKey(mode);
  if (key.empty()) {
    e.log().Write("MainMenuController: mode " + std::to_string(mode) +
                  " has no environment; level list not refreshed");
    // By now the panels have changed and the mode is stored; the buttons just keep the state of
    // the earlier list.
    return;
  }
  // The value is the index of the furthest open level, so levels 0 up to and including it are
  // open.
  const int unlocked = e.store().GetInt(key);

  // Everything is locked before the open levels are unlocked, since the modes share these buttons
  // and they may still show further progress from another mode.
  for (const auto& b : LevelsBtns)
    if (UiButton* button = b.get()) SetLocked(*button);
  if (mode != keys::kBusModeAutumn) e.log().Write(std::to_string(unlocked) + " ; dedd");

  const int buttons = static_cast<int>(LevelsBtns.size());
  // With 10 buttons, values 0 to 9 name a current level. A 10 unlocks all ten and marks none, and
  // a negative value leaves all of them locked.
  const bool currentExists = unlocked >= 0 && unlocked < buttons;
  if (!currentExists) {
    e.log().Write("MainMenuController: unlock value " + std::to_string(unlocked) + " of mode " +
                  std::to_string(mode) + " is outside the " + std::to_string(buttons) +
                  " level buttons; no level marked current");
  }
  for (int j = 0; j <= unlocked && j < buttons; ++j)
    if (UiButton* button = LevelsBtns[static_cast<size_t>(j)].get()) SetUnlocked(*button);

  // Has to come before the marking below: it takes the shine off a level that was current earlier,
  // and run afterwards it would wipe the new mark as well.
  ResetLevels();

  if (currentExists) {
    if (UiButton* button = LevelsBtns[static_cast<size_t>(unlocked)].get()) {
      GameObject& o = button->gameObject();
      EnableComponent<UiShineEffect>(o, true);
      EnableComponent<Animator>(o, true);
      SetStatus(o, "Play It", Color::Green());
    }
  }

  if (UiRect* slider = LevelSlider.get()) {
    // The strip moves for values 1 to 7; with any other value it stays where it was.
    if (unlocked >= 1 && unlocked <= 3)
      slider->anchoredPosition = {0, 0};
    else if (unlocked == 4)
      slider->anchoredPosition = {kLevelSliderPage2X, 0};
    else if (unlocked >= 5 && unlocked <= 7)
      slider->anchoredPosition = {kLevelSliderPage3X, 0};
  }
}

void MainMenuController::ResetLevels() {
  for (const auto& b : LevelsBtns) {
    if (UiButton* button = b.get()) {
      EnableComponent<UiShineEffect>(button->gameObject(), false);
      EnableComponent<Animator>(button->gameObject(), false);
    }
  }
}

void MainMenuController::SelectLevel(int level) {
  LevelBtnClick();
  Engine& e = engine();
  e.store().SetInt(keys::MyLevel, level);
  e.log().Write("DragRaceLevel" + std::to_string(level));
  // Stays up during the first wait in LoadLevel, which takes it down after asking for the
  // interstitial.
  menus::Show(LoadingAdvertisementPanel, true);
  StartSequence("LoadLevel", LoadLevel());
}

Sequence MainMenuController::LoadLevel() {
  co_await Wait(1);
  Engine& e = engine();
  e.adverts().ShowInterstitial();
  menus::Show(LoadingAdvertisementPanel, false);
  menus::Show(UiLoading, true);
  co_await Wait(2);

  // Read after both waits, 3 s after the choice, so the mode stored at that moment decides the
  // scene.
  const int mode = e.store().GetInt(keys::Mode);
  if (!scene_flow::LoadBusLevel(e, mode)) {
    // Nothing would load: take the loading panel down rather than leave it up for good.
    e.log().Write("MainMenuController: mode " + std::to_string(mode) +
                  " has no environment scene; back to the level panel");
    menus::Show(UiLoading, false);
    menus::Show(UiLevelPenal, true);
  }
}

// ------------------------------------------------------------------------------- navigation

void MainMenuController::BackToMain() {
  // The four back methods undo one forward step each and leave the store alone, so a skin or mode
  // already stored stays stored.
  menus::Show(UiScreenFade, true);
  menus::Show(UIMainMenu, true);
  menus::Show(UiTruckPenal, false);
  BackBtnClick();
}

void MainMenuController::BackToVehicle() {
  menus::Show(UiScreenFade, true);
  menus::Show(UiTruckPenal, true);
  menus::Show(UiModesPenal, false);
  BackBtnClick();
}

void MainMenuController::BackToModes() {
  menus::Show(UiScreenFade, true);
  menus::Show(UiModesPenal, true);
  menus::Show(UiEnvironmentPenal, false);
  BackBtnClick();
}

void MainMenuController::BackToEnvironment() {
  menus::Show(UiScreenFade, true);
  menus::Show(UiEnvironmentPenal, true);
  menus::Show(UiLevelPenal, false);
  BackBtnClick();
}

// Both write the two sound keys, so the settings panel and the levels follow the choice.
void MainMenuController::SoundOff() {
  NextBtnClick();
  Engine& e = engine();
  // Muted returns an optional, and an empty one also compares unequal to true. The mute is
  // therefore written both when sound is on and when there is no choice yet; if it is already
  // muted, nothing is written.
  if (sound_choice::Muted(e.store()) != true) {
    sound_choice::Choose(e.store(), true);
    e.audio().SetMasterVolume(0);
  }
}

void MainMenuController::SoundOn() {
  NextBtnClick();
  Engine& e = engine();
  // The mirror of SoundOff: an empty optional is unequal to false too, so a store without a choice
  // ends up with sound on and the volume at 1.
  if (sound_choice::Muted(e.store()) != false) {
    sound_choice::Choose(e.store(), false);
    e.audio().SetMasterVolume(1);
  }
}

void MainMenuController::OnSettings() {
  NextBtnClick();
  menus::Show(UISettingsPanel, true);
  Adverts& ads = engine().adverts();
  // The top banner goes before the rectangular one is shown; SettingBack reverses the swap.
  ads.HideAllBanners();
  ads.ShowRectBannerBottomLeft();
}

void MainMenuController::SettingBack() {
  BackBtnClick();
  menus::Show(UISettingsPanel, false);
  Adverts& ads = engine().adverts();
  ads.ShowTopBanner();
  ads.HideBottomLeftBanner();
}

void MainMenuController::OnExit() {
  NextBtnClick();
  menus::Show(UIExitPanel, true);
  Adverts& ads = engine().adverts();
  // The same banner swap as for the settings panel, undone by OnExitNo.
  ads.HideAllBanners();
  ads.ShowRectBannerBottomLeft();
}

void MainMenuController::OnExitNo() {
  BackBtnClick();
  menus::Show(UIExitPanel, false);
  Adverts& ads = engine().adverts();
  ads.ShowTopBanner();
  ads.HideBottomLeftBanner();
}

void MainMenuController::OnExitYes() { engine().os().Quit(); }

void MainMenuController::OpenUrlBtn(std::string Str) { engine().os().OpenUrl(Str); }

}  // namespace bl
