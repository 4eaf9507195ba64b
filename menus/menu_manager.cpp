/*
 * Leads from the main panel through the garage and the modes to a level; three small independent
 * components follow at the end. Set-up reads the store and prepares the menu from it: sound image,
 * level buttons, lock badges, offers and the selected bus. BusNumber is the bus on show and
 * reaches the store in SelectBus. SelectMode then stores the garage mode, and SelectLevel turns
 * that mode and a button index into the bus mode and level to load. chosen_ carries the result
 * into LoadLevel; while it is empty, LoadLevel takes a fixed build position instead.
 */
#include "menus/menu_manager.h"

#include <cstdint>
#include <optional>

#include "menus/menu_util.h"
#include "platform/engine.h"
#include "presentation/ui_effects.h"
#include "shell/garage_levels.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "shell/sound_choice.h"

namespace bl {

namespace {

constexpr std::string_view kOwner = "Menu_Manager";

// Highest unlocked level at which a closed mode still shows its lock badge, and the value at
// which it opens. The two differ by one on purpose: the badge goes at 3 (8), the gate opens at
// 4 (9).
constexpr int kCareerBadgeUpTo = 2, kCareerOpensAt = 4;
constexpr int kAirportBadgeUpTo = 2, kAirportOpensAt = 4;
constexpr int kParkingBadgeUpTo = 7, kParkingOpensAt = 9;

void SetSprite(const Ref<UiImage>& image, const Sprite& sprite) {
  if (UiImage* i = image.get()) i->sprite = sprite;
}

void SetMaster(Engine& e, float volume) { e.audio().SetMasterVolume(volume); }

}  // namespace

// ----------------------------------------------------------------------------------- set-up

void Menu_Manager::OnSetUp() {
  Engine& e = engine();
  Store& store = e.store();

  // An empty result leaves the button's image as it is.
  if (const std::optional<bool> muted = sound_choice::Apply(e))
    SetSprite(SoundBtnImg, *muted ? SoundOff : SoundOn);

  e.time().SetTimeScale(1);

  // The last argument says whether the buttons' AnimatedObject is switched along with the lock;
  // the two parking families leave it alone.
  ShowLevelFamily(CareerBtn, keys::UnlockCareer, true);
  ShowLevelFamily(AirportBtn, keys::UnlockAirport, true);
  ShowLevelFamily(CheckpointBtn, keys::UnlockCheckpoint, true);
  ShowLevelFamily(ModernParkingBtn, keys::UnlockParking1, false);
  ShowLevelFamily(AdventureParkingBtn, keys::UnlockParking2, false);

  // Badges are only switched on here, so above its limit a badge stays as the scene has it. With a
  // limit of 2, a stored 2 shows the badge and a stored 3 does not.
  if (store.GetInt(keys::UnlockParking1) <= kParkingBadgeUpTo) ShowBadge(keys::kBusModeParking);
  if (store.GetInt(keys::UnlockAirport) <= kAirportBadgeUpTo) ShowBadge(2);
  if (store.GetInt(keys::UnlockCareer) <= kCareerBadgeUpTo) ShowBadge(1);

  // Cleared while being read, so the jump to the modes panel happens once per request.
  if (store.GetInt(keys::NextBtn) == 1) {
    store.SetInt(keys::NextBtn, 0);
    menus::Show(MainPenal, false);
    menus::Show(ModesPenal, true);
  }

  // The flag flips at every set-up, so the offer appears every second time: a stored 0 shows it
  // and leaves 1, and that 1 keeps it away and goes back to 0.
  if (store.GetInt(keys::AllGameoffer) != 0) {
    store.SetInt(keys::AllGameoffer, 0);
  } else {
    store.SetInt(keys::AllGameoffer, 1);
    menus::Show(BuyAllGameOfferPenal, true);
  }

  BusNumber = store.GetInt(keys::SelectedBus);
  ShowBus();
  UpdateCoins();
  // Makes bus 0 count as owned, so that NextBus offers it for selection and not for sale.
  store.SetInt(keys::PlayerBus(0), 1);
}

// Works in two passes: lock every button, then open those up to the stored level. The first pass
// lets a button that was open before end up locked. Empty slots are skipped in both, and a missing
// image, animation or status child only loses that part of the look.
void Menu_Manager::ShowLevelFamily(const std::vector<Ref<UiButton>>& family, std::string_view key,
                                   bool animated) {
  for (const auto& b : family) {
    UiButton* button = b.get();
    if (!button) continue;
    GameObject& o = button->gameObject();
    button->SetEnabled(false);
    if (auto* image = o.GetComponent<UiImage>()) image->color = Color::Gray();
    if (animated)
      if (auto* motion = o.GetComponent<AnimatedObject>()) motion->SetEnabled(false);
    if (GameObject* status = o.child(1))
      if (auto* icon = status->GetComponent<UiImage>()) icon->sprite = LevelStatusLock;
  }

  const int unlocked = engine().store().GetInt(key);
  const int count = static_cast<int>(family.size());
  // The stored value is an index, so a value equal to the count is already one too far. It is
  // logged, and the loop below stops at the last button.
  if (unlocked >= count) {
    engine().log().Write("Menu_Manager: " + std::string(key) + " " + std::to_string(unlocked) +
                         " is outside the " + std::to_string(count) +
                         " level buttons; every button unlocked");
  }
  // With 10 buttons and a stored 3, buttons 0 to 3 open and 4 to 9 stay gray. A negative value
  // opens none.
  for (int i = 0; i <= unlocked && i < count; ++i) {
    UiButton* button = family[static_cast<size_t>(i)].get();
    if (!button) continue;
    GameObject& o = button->gameObject();
    if (animated)
      if (auto* motion = o.GetComponent<AnimatedObject>()) motion->SetEnabled(true);
    if (auto* image = o.GetComponent<UiImage>()) image->color = Color::White();
    button->SetEnabled(true);
    if (GameObject* status = o.child(1)) {
      if (auto* icon = status->GetComponent<UiImage>()) {
        icon->sprite = LevelStatusActive;
        icon->color = Color::Green();
      }
    }
  }
}

void Menu_Manager::ShowBadge(int mode) {
  const Ref<UiButton>* button =
      menus::Entry(AllModesBtn, mode, engine().log(), kOwner, "AllModesBtn");
  // Two things can be absent: the list entry for the mode, and the button inside that entry.
  if (!button || !*button) return;
  if (GameObject* badge = (*button)->gameObject().child(1)) badge->SetActive(true);
}

void Menu_Manager::ShowBus() {
  // Tested before anything is hidden, so a number without a bus leaves the view unchanged and
  // never reaches the direct index below.
  if (!menus::Entry(Buses, BusNumber, engine().log(), kOwner, "Buses")) return;
  for (const auto& bus : Buses) menus::Show(bus, false);
  menus::Show(Buses[static_cast<size_t>(BusNumber)], true);
}

// ------------------------------------------------------------------------------------ coins

void Menu_Manager::UpdateCoins() {
  const int coins = engine().store().GetInt(keys::TotalCoins);
  if (coins <= 0) return;  // texts keep their figure while the balance is not positive
  for (const auto& text : CoinsText)
    if (UiText* t = text.get()) t->text = std::to_string(coins);
}

// ----------------------------------------------------------------------------------- garage

void Menu_Manager::PlayBtn() {
  menus::Show(MainPenal, false);
  menus::Show(GaragePenal, true);
  menus::Show(LoadingFakePenal, true);
}

void Menu_Manager::BackToMain() {
  menus::Show(MainPenal, true);
  menus::Show(GaragePenal, false);
}

void Menu_Manager::NextBus() {
  // The round covers buses 0 to 5: 4 steps to 5, and 5 wraps to 0 and brings up the offer for all
  // buses. The bound is fixed here and not taken from Buses, so a longer list needs a new bound.
  if (BusNumber <= 4) {
    ++BusNumber;
  } else {
    BusNumber = 0;
    menus::Show(BuyAllBusesOfferPenal, true);
  }
  ShowBus();

  Engine& e = engine();
  if (e.store().GetInt(keys::PlayerBus(BusNumber)) == 1) {
    menus::Show(BuyBusBtn, false);
    menus::Show(SelectBusBtn, true);
  } else {
    // The price is looked up only for a bus that is not owned; without an entry the text keeps its
    // earlier figure.
    if (const int* price = menus::Entry(BusesPrice, BusNumber, e.log(), kOwner, "BusesPrice"))
      if (UiText* t = BusPriceText.get()) t->text = std::to_string(*price);
    menus::Show(BuyBusBtn, true);
    menus::Show(SelectBusBtn, false);
  }
  if (Animator* a = GarageZoomFade.get()) a->Play("GarageZoomFade");
}

void Menu_Manager::BuyBus() {
  Engine& e = engine();
  Store& store = e.store();
  const int* price = menus::Entry(BusesPrice, BusNumber, e.log(), kOwner, "BusesPrice");
  if (price && *price < 0) {
    e.log().Write("Menu_Manager: BusesPrice " + std::to_string(*price) + " of bus " +
                  std::to_string(BusNumber) + " is negative; nothing bought");
    // From here on the bus counts as having no price: neither the purchase nor the low-coins panel
    // follows.
    price = nullptr;
  }
  if (price) {
    const int32_t coins = store.GetInt(keys::TotalCoins);
    // With 800 coins and a price of 1000 nothing is stored and the low-coins panel opens. With
    // 1200 the bus is marked as owned, 200 coins remain and the buttons swap at once.
    if (coins < *price) {
      // The price and what is missing, rather than an offer the shop does not have.
      if (UiText* t = LowCoinsText.get()) t->text = menus::LowCoinsLine(*price, coins);
      menus::Show(LowCoinsPenal, true);
    } else {
      store.SetInt(keys::PlayerBus(BusNumber), 1);
      store.SetInt(keys::TotalCoins, coins - *price);  // coins >= price >= 0
      menus::Show(BuyBusBtn, false);
      menus::Show(SelectBusBtn, true);
      menus::Show(GarageCongratulationFade, true);
    }
  }
  UpdateCoins();
}

void Menu_Manager::SelectBus() {
  Store& store = engine().store();
  // Until here NextBus has changed only BusNumber; set-up reads this key to show the same bus
  // again.
  store.SetInt(keys::SelectedBus, BusNumber);
  menus::Show(GaragePenal, false);
  menus::Show(ModesPenal, true);
  // Every second selection brings the offer, in the reverse phase of the one in OnSetUp: a stored
  // 0 passes quietly and leaves 1, and that 1 shows the panel and goes back to 0.
  if (store.GetInt(keys::Modesoffer) == 0) {
    store.SetInt(keys::Modesoffer, 1);
  } else {
    store.SetInt(keys::Modesoffer, 0);
    menus::Show(BuyAllModesOfferPenal, true);
  }
}

void Menu_Manager::BackToGarage() {
  menus::Show(GaragePenal, true);
  menus::Show(ModesPenal, false);
}

// ------------------------------------------------------------------------------------ modes

void Menu_Manager::SelectMode(int Mode) {
  Engine& e = engine();
  Store& store = e.store();
  // Stays null while the mode is open; modes without a case of their own below have no gate.
  const Ref<GameObject>* closedOffer = nullptr;
  switch (Mode) {
    case 1:
      if (store.GetInt(keys::UnlockCareer) < kCareerOpensAt) closedOffer = &Buy2ndModeOffer;
      break;
    case 2:
      if (store.GetInt(keys::UnlockAirport) < kAirportOpensAt) closedOffer = &Buy3rdModeOffer;
      break;
    case 4:
      if (store.GetInt(keys::UnlockParking1) < kParkingOpensAt) closedOffer = &Buy5thModeOffer;
      break;
    default:
      break;
  }
  // Returns before the mode is stored or the modes panel is hidden, so closing the offer leaves
  // the player where they were. For mode 1 a stored 3 ends here and a 4 goes on.
  if (closedOffer) {
    menus::Show(*closedOffer, true);
    return;
  }
  // Looked up before the writes, so a mode without a level panel changes nothing.
  const Ref<GameObject>* panel = menus::Entry(LevelsPenal, Mode, e.log(), kOwner, "LevelsPenal");
  if (!panel) return;
  store.SetInt(keys::Mode, Mode);
  menus::Show(ModesPenal, false);
  menus::Show(*panel, true);
}

void Menu_Manager::BackToModePenal() {
  // Hides them all, so it need not know which mode was open.
  for (const auto& panel : LevelsPenal) menus::Show(panel, false);
  menus::Show(ModesPenal, true);
}

// ---------------------------------------------------------------------------------- loading

// The button's level of the family open (the garage mode stored by SelectMode) is stored as the
// showroom stores a choice, so the load leads straight into it and its completion counts.
void Menu_Manager::SelectLevel(int lvl) {
  Engine& e = engine();
  Store& store = e.store();
  store.SetInt(keys::Level, lvl);
  // keys::Mode holds the garage mode up to this point and the bus mode after the write below, so
  // it has to be read first.
  const int family = store.GetInt(keys::Mode);
  const std::span<const garage_levels::Level> levels = garage_levels::Family(family);
  if (lvl < 0 || static_cast<size_t>(lvl) >= levels.size()) {
    e.log().Write("Menu_Manager: garage mode " + std::to_string(family) + " has no level " +
                  std::to_string(lvl) + "; nothing started");
    return;
  }
  const garage_levels::Level& chosen = levels[static_cast<size_t>(lvl)];
  store.SetInt(keys::Mode, chosen.busMode);
  store.SetInt(keys::MyLevel, chosen.level);
  // Kept in the object as well, so that LoadLevel does not have to read the choice back from the
  // store after its waits.
  chosen_ = ChosenLevel{chosen.busMode, chosen.level};
  StartSequence("LoadLevel", LoadLevel());
}

void Menu_Manager::CallLoading() {
  // Without the reset a level picked earlier would still be in chosen_, and LoadLevel would start
  // that one.
  chosen_.reset();
  StartSequence("LoadLevel", LoadLevel());
}

Sequence Menu_Manager::LoadLevel() {
  // The panel is up for both waits, 5 s in all; chosen_ is looked at only after them.
  menus::Show(LoadingPenal, true);
  co_await Wait(2);
  co_await Wait(3);
  Engine& e = engine();
  if (!chosen_) {
    scene_flow::LoadBuildPosition(e, scenes_names::kAfterLoadingBuildIndex);
    co_return;
  }
  // The parking levels are driven in the day city.
  const std::string_view env =
      scene_flow::BusEnvironmentScene(chosen_->busMode).value_or(scenes_names::Day);
  scene_flow::LoadLevelScenes(e, env, scenes_names::BusGameScene);
}

// ------------------------------------------------------------------------------------ misc

// Writes both sound keys, so the settings panel and the levels follow the choice.
void Menu_Manager::SoundSetting() {
  Engine& e = engine();
  const std::optional<bool> muted = sound_choice::Muted(e.store());
  // With no choice stored the button does nothing, unlike the showroom's sound buttons, which
  // write one.
  if (!muted) return;
  // muted is the state before the press. If it was true, false is stored, the volume goes to 1 and
  // the image becomes SoundOn.
  sound_choice::Choose(e.store(), !*muted);
  SetMaster(e, *muted ? 1.0f : 0.0f);
  SetSprite(SoundBtnImg, *muted ? SoundOn : SoundOff);
}

void Menu_Manager::QuitGame() { engine().os().Quit(); }

void Menu_Manager::OpenUrl(std::string str) { engine().os().OpenUrl(str); }

// --------------------------------------------------------------------------- small helpers

void Button_Sound::OnPointerDown(const PointerEvent&) {
  // Looked up by name on each press, so the component needs no reference to the source. If the
  // object or its source is absent, that is logged and no sound plays.
  GameObject* obj = engine().Find("Button_Sound");
  AudioSource* source = obj ? obj->GetComponent<AudioSource>() : nullptr;
  if (!source) {
    engine().log().Write("Button_Sound: no object \"Button_Sound\" with an audio source");
    return;
  }
  source->Play();
}

void Custom_Ad_Script::OnSetUp() {
  Store& store = engine().store();
  // The flag alternates between the two objects from one set-up to the next: a stored 0 leaves 1
  // and shows AD1, and that 1 leaves 0 and shows AD2. Both are set each time, so it does not
  // matter which was active in the scene.
  if (store.GetInt(keys::CustomeAd) != 0) {
    store.SetInt(keys::CustomeAd, 0);
    menus::Show(AD1, false);
    menus::Show(AD2, true);
  } else {
    store.SetInt(keys::CustomeAd, 1);
    menus::Show(AD1, true);
    menus::Show(AD2, false);
  }
}

void Custom_Ad_Script::OpenUrl(std::string str) { engine().os().OpenUrl(str); }

void MenuInstructionText::OnEnable() {
  // Written at each activation, so a changed Str shows the next time the component is enabled.
  if (auto* text = gameObject().GetComponent<UiText>()) text->text = Str;
}

}  // namespace bl
