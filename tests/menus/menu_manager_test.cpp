// The garage menu: first start, the offer rotas, the garage and its purchases, the mode gates,
// the load sequence, and the small click-sound, promotion and instruction components.
#include "menus/menu_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/ui_effects.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Builds a garage menu by hand on a test engine and drives it through its public methods, checking
// panels, sprites, texts, stored numbers and loaded scenes. Most tests follow one path: seed the
// store, call Build() to start the menu on it, call menu methods, then compare. The store belongs
// to the engine and not to the scene, so calling Build() again acts as a restart that keeps
// progress. The last tests, for the click sound, promotion and instruction components, each create
// their own engine and don't use the fixture.
const Sprite kLock{"lock"}, kActive{"active"}, kSoundOn{"sound_on"}, kSoundOff{"sound_off"};
// Sizes the built scene and bounds the loops in the tests. One test also expects the number 10
// inside a log message, so a change here has to be made there too.
constexpr int kButtonsPerFamily = 10;

// googletest constructs a fresh fixture for each test, so no store or scene carries over between
// tests. root and menu stay null until Build() runs; seed the store before that call if the
// start-up code has to see the values.
class GarageTest : public ::testing::Test {
 protected:
  test::TestEngine eng;
  GameObject* root = nullptr;
  Menu_Manager* menu = nullptr;
  // Raw pointers into the current scene, so Build() clears them before it makes a new one.
  std::vector<UiText*> coinTexts;
  bool badgesInScene = false;  // whether the scene itself shows the lock badges

  // Makes a child of root, so root must exist first. Panels start hidden unless asked otherwise,
  // which lets a test see that the menu itself showed one.
  GameObject& Panel(const std::string& name, bool active = false) {
    GameObject& o = eng.CreateObject(name, root);
    o.SetActive(active);
    return o;
  }

  // Builds ten buttons under one group. The order of children matters: Label is child 0 and Status
  // is child 1, and the tests reach the status image through child(1). Only families built with
  // animated set carry an AnimatedObject.
  std::vector<Ref<UiButton>> Family(const std::string& name, bool animated) {
    std::vector<Ref<UiButton>> buttons;
    GameObject& group = Panel(name, true);
    for (int i = 0; i < kButtonsPerFamily; ++i) {
      GameObject& b = eng.CreateObject(name + std::to_string(i), &group);
      buttons.emplace_back(&b.AddComponent<UiButton>());
      b.AddComponent<UiImage>();
      if (animated) b.AddComponent<AnimatedObject>();
      eng.CreateObject("Label", &b);
      eng.CreateObject("Status", &b).AddComponent<UiImage>();
    }
    return buttons;
  }

  // A fresh menu on the current store (a new start of the menu scene).
  void Build() {
    // Retires the previous menu and runs a frame before the next one is built, so two menus don't
    // react side by side. Only the scene goes; what the store holds stays for the new start.
    if (root) Destroy(root);
    eng.RunFrame();
    coinTexts.clear();
    root = &eng.CreateObject("GarageMenu");
    // Kept inactive while components are added and references filled in, so that the menu doesn't
    // start half wired. Activation at the end of Build() is what starts it.
    root->SetActive(false);
    Menu_Manager& m = root->AddComponent<Menu_Manager>();
    menu = &m;
    m.MainPenal = &Panel("MainPenal", true);
    m.ModesPenal = &Panel("ModesPenal");
    m.GaragePenal = &Panel("GaragePenal");
    m.GarageZoomFade = &Panel("GarageZoomFade", true).AddComponent<Animator>();
    // These panels are made by name first and then found by name. The gate cases look up their
    // offer panels by the same strings, so a rename must be made in both places.
    for (const char* p :
         {"GarageCongratulationFade", "BuyAllBusesOfferPenal", "BuyAllModesOfferPenal",
          "BuyAllGameOfferPenal", "Buy2ndModeOffer", "Buy3rdModeOffer", "Buy5thModeOffer",
          "BuyBusBtn", "SelectBusBtn", "LoadingPenal", "LoadingFakePenal"}) {
      Panel(p);
    }
    m.GarageCongratulationFade = root->FindChild("GarageCongratulationFade");
    m.BuyAllBusesOfferPenal = root->FindChild("BuyAllBusesOfferPenal");
    m.BuyAllModesOfferPenal = root->FindChild("BuyAllModesOfferPenal");
    m.BuyAllGameOfferPenal = root->FindChild("BuyAllGameOfferPenal");
    m.Buy2ndModeOffer = root->FindChild("Buy2ndModeOffer");
    m.Buy3rdModeOffer = root->FindChild("Buy3rdModeOffer");
    m.Buy5thModeOffer = root->FindChild("Buy5thModeOffer");
    m.BuyBusBtn = root->FindChild("BuyBusBtn");
    m.SelectBusBtn = root->FindChild("SelectBusBtn");
    m.LoadingPenal = root->FindChild("LoadingPenal");
    m.LoadingFakePenal = root->FindChild("LoadingFakePenal");
    // One level panel for each of the modes 0 to 4, indexed by mode number. The expected log texts
    // quote these sizes, 5 for the level panels and 6 for the buses.
    for (int i = 0; i < 5; ++i) m.LevelsPenal.emplace_back(&Panel("Levels" + std::to_string(i)));
    for (int i = 0; i < 6; ++i) m.Buses.emplace_back(&Panel("Bus" + std::to_string(i), true));
    // Indexed by bus number. The purchase tests use bus 1 at 300, with balances of 300 and 299
    // around it.
    m.BusesPrice = {0, 300, 600, 900, 1200, 1500};
    for (int i = 0; i < 2; ++i) {
      UiText& t = Panel("Coins" + std::to_string(i), true).AddComponent<UiText>();
      // A marker text: if it is still there after the start, the menu has not written to the
      // label.
      t.text = "scene";
      coinTexts.push_back(&t);
      m.CoinsText.emplace_back(&t);
    }
    m.BusPriceText = &Panel("BusPriceText", true).AddComponent<UiText>();
    m.CareerBtn = Family("Career", true);
    m.AirportBtn = Family("Airport", true);
    m.CheckpointBtn = Family("Checkpoint", true);
    m.ModernParkingBtn = Family("ModernParking", false);
    m.AdventureParkingBtn = Family("AdventureParking", false);
    for (int i = 0; i < 5; ++i) {
      GameObject& b = Panel("Mode" + std::to_string(i), true);
      m.AllModesBtn.emplace_back(&b.AddComponent<UiButton>());
      // Label has to be created before Badge, because Badge() reads the lock badge as child 1.
      eng.CreateObject("Label", &b);
      eng.CreateObject("Badge", &b).SetActive(badgesInScene);
    }
    m.LevelStatusLock = kLock;
    m.LevelStatusActive = kActive;
    m.SoundBtnImg = &Panel("SoundBtn", true).AddComponent<UiImage>();
    m.SoundOn = kSoundOn;
    m.SoundOff = kSoundOff;
    // Start-up runs within this call, so tests can check its results straight after Build()
    // without running a frame.
    root->SetActive(true);
  }

  Store& store() { return eng.store(); }
  bool Shown(const Ref<GameObject>& o) { return o->activeSelf(); }
  bool Badge(int mode) {
    return menu->AllModesBtn[static_cast<size_t>(mode)]->gameObject().child(1)->activeSelf();
  }
  // Returns the index of the bus on show only if exactly one is active. With none, or with two
  // such as 0 and 4, the count isn't 1 and the result is -2, which matches no bus. The comma keeps
  // both the assignment and the count under the if.
  int BusShown() {
    int shown = -1, count = 0;
    for (int i = 0; i < 6; ++i)
      if (menu->Buses[static_cast<size_t>(i)]->activeSelf()) shown = i, ++count;
    return count == 1 ? shown : -2;
  }
};

// ------------------------------------------------------------------------------- first start

TEST_F(GarageTest, AnEmptyStoreOpensLevelZeroOfEveryFamilyAndLocksModesOneTwoAndFour) {
  // Both values are moved away from 1 first, so the checks below prove that the menu's start sets
  // them back.
  eng.time().SetTimeScale(0.25f);
  eng.engine().audio().SetMasterVolume(0.5f);
  Build();
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1);
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 1);
  EXPECT_EQ(menu->SoundBtnImg->sprite, kSoundOn);

  struct Family {
    const std::vector<Ref<UiButton>>* buttons;
    bool animated;
  };
  const Family families[] = {{&menu->CareerBtn, true},
                             {&menu->AirportBtn, true},
                             {&menu->CheckpointBtn, true},
                             {&menu->ModernParkingBtn, false},
                             {&menu->AdventureParkingBtn, false}};
  for (const Family& f : families) {
    for (int i = 0; i < kButtonsPerFamily; ++i) {
      UiButton& b = *(*f.buttons)[static_cast<size_t>(i)];
      SCOPED_TRACE(b.gameObject().name());
      // A missing key reads as 0, and a level is open up to and including the stored value, so
      // only index 0 is open.
      const bool open = i == 0;
      EXPECT_EQ(b.enabled(), open);
      EXPECT_EQ(b.gameObject().GetComponent<UiImage>()->color,
                open ? Color::White() : Color::Gray());
      const UiImage& status = *b.gameObject().child(1)->GetComponent<UiImage>();
      EXPECT_EQ(status.sprite, open ? kActive : kLock);
      if (open) {
        EXPECT_EQ(status.color, Color::Green());
      }
      if (f.animated) {
        EXPECT_EQ(b.gameObject().GetComponent<AnimatedObject>()->enabled(), open);
      }
    }
  }
  // Modes 0 and 3 have no threshold and so no badge; the other three are locked while their keys
  // read 0.
  EXPECT_FALSE(Badge(0));
  EXPECT_TRUE(Badge(1));
  EXPECT_TRUE(Badge(2));
  EXPECT_FALSE(Badge(3));
  EXPECT_TRUE(Badge(4));

  EXPECT_TRUE(Shown(menu->BuyAllGameOfferPenal));
  EXPECT_EQ(store().GetInt("AllGameoffer"), 1);
  EXPECT_EQ(BusShown(), 0);
  // With no coins stored the menu leaves the label alone, so the scene's own text remains.
  EXPECT_EQ(coinTexts[0]->text, "scene");
  // The start itself records bus 0 as owned, which is why it can be selected without a purchase.
  EXPECT_EQ(store().GetInt("PlayerBus0"), 1);
  EXPECT_TRUE(Shown(menu->MainPenal));
}

// Three starts share one store, and the flag flips at each: 0 becomes 1 and the offer shows, 1
// becomes 0 and it stays hidden, then 0 becomes 1 and it shows again.
TEST_F(GarageTest, TheWholeGameOfferShowsAtEverySecondStartFromTheFirst) {
  const bool expected[] = {true, false, true};
  for (int start = 0; start < 3; ++start) {
    Build();
    EXPECT_EQ(Shown(menu->BuyAllGameOfferPenal), expected[start]) << "start " << start + 1;
    EXPECT_EQ(store().GetInt("AllGameoffer"), expected[start] ? 1 : 0);
  }
}

TEST_F(GarageTest, StoredProgressUnlocksUpToTheKeysValueAndShowsTheStoredBus) {
  // The value is the highest open index, not a count: 3 opens buttons 0 to 3, four in all. The
  // career family has no key here and stays at its first level.
  store().SetInt("UnlockCheckpoint", 3);
  store().SetInt("SelectedBus", 4);
  store().SetInt("TotalCoins", 1200);
  // A stored 1 means muted, so an empty store starts with sound on.
  store().SetInt("Sound", 1);
  Build();
  for (int i = 0; i < kButtonsPerFamily; ++i)
    EXPECT_EQ(menu->CheckpointBtn[static_cast<size_t>(i)]->enabled(), i <= 3) << i;
  EXPECT_FALSE(menu->CareerBtn[1]->enabled());
  EXPECT_EQ(BusShown(), 4);
  EXPECT_EQ(menu->BusNumber, 4);
  EXPECT_EQ(coinTexts[1]->text, "1200");
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 0);
  EXPECT_EQ(menu->SoundBtnImg->sprite, kSoundOff);
}

TEST_F(GarageTest, NextBtnOpensStraightOnTheModesPanelAndClears) {
  // A one-time request: the start acts on it and sets it back to 0, so the next start opens on the
  // main panel again.
  store().SetInt("NextBtn", 1);
  Build();
  EXPECT_FALSE(Shown(menu->MainPenal));
  EXPECT_TRUE(Shown(menu->ModesPenal));
  EXPECT_EQ(store().GetInt("NextBtn"), 0);
}

TEST_F(GarageTest, OutOfRangeStoredNumbersIndexNothingPastTheArrays) {
  store().SetInt("SelectedBus", 8);
  store().SetInt("UnlockAirport", 40);
  Build();
  EXPECT_TRUE(eng.LogHas("Menu_Manager: index 8 is outside Buses (6 entries)"));
  // Both messages are expected in the log but not as errors, as the error count at the end shows.
  // A value of 40 simply opens all ten buttons.
  EXPECT_TRUE(eng.LogHas("Menu_Manager: UnlockAirport 40 is outside the 10 level buttons"));
  for (const auto& b : menu->AirportBtn) EXPECT_TRUE(b->enabled());
  menu->NextBus();  // above 4: wraps to bus 0
  EXPECT_EQ(BusShown(), 0);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// ------------------------------------------------------------------------------------ garage

TEST_F(GarageTest, SteppingFromBusFiveShowsBusZeroAndTheAllBusesOffer) {
  store().SetInt("SelectedBus", 5);
  Build();
  menu->PlayBtn();
  EXPECT_TRUE(Shown(menu->GaragePenal));
  EXPECT_TRUE(Shown(menu->LoadingFakePenal));
  EXPECT_FALSE(Shown(menu->MainPenal));
  // Stepping past the last bus wraps from 5 to 0, and it is the wrap that brings up the all-buses
  // offer.
  menu->NextBus();
  EXPECT_EQ(menu->BusNumber, 0);
  EXPECT_EQ(BusShown(), 0);
  EXPECT_TRUE(Shown(menu->BuyAllBusesOfferPenal));
  EXPECT_TRUE(Shown(menu->SelectBusBtn));  // bus 0 is always owned
  EXPECT_FALSE(Shown(menu->BuyBusBtn));
  // One play in total across PlayBtn() and NextBus().
  EXPECT_EQ(menu->GarageZoomFade->playCount("GarageZoomFade"), 1);
}

TEST_F(GarageTest, SteppingToAnUnownedBusShowsItsPriceAndTheBuyButton) {
  Build();
  menu->NextBus();
  EXPECT_EQ(BusShown(), 1);
  EXPECT_EQ(menu->BusPriceText->text, "300");
  EXPECT_TRUE(Shown(menu->BuyBusBtn));
  EXPECT_FALSE(Shown(menu->SelectBusBtn));
  // An ordinary step from 0 to 1 doesn't wrap, so no offer appears.
  EXPECT_FALSE(Shown(menu->BuyAllBusesOfferPenal));
}

TEST_F(GarageTest, BuyingABusAtExactlyTheBalanceLeavesZeroAndTheOldFigure) {
  // The edge of what can be afforded: a price equal to the balance is accepted, and 300 - 300
  // leaves 0.
  store().SetInt("TotalCoins", 300);
  Build();
  EXPECT_EQ(coinTexts[0]->text, "300");
  menu->NextBus();
  menu->BuyBus();
  EXPECT_EQ(store().GetInt("TotalCoins"), 0);
  EXPECT_EQ(store().GetInt("PlayerBus1"), 1);
  EXPECT_EQ(store().GetInt("SelectedBus"), 0);  // owned, not confirmed
  // The label keeps its last figure when the balance reaches 0, in line with the start, which
  // doesn't write a zero balance either.
  EXPECT_EQ(coinTexts[0]->text, "300");
  EXPECT_TRUE(Shown(menu->SelectBusBtn));
  EXPECT_FALSE(Shown(menu->BuyBusBtn));
  EXPECT_TRUE(Shown(menu->GarageCongratulationFade));
  EXPECT_FALSE(Shown(menu->BuyAllBusesOfferPenal));
}

// The low-coins panel rather than the all-buses offer, which sells nothing.
TEST_F(GarageTest, BuyingWithTooFewCoinsShowsThePriceAndWhatIsMissingAndStoresNothing) {
  // One coin short of bus 1's price of 300, so the expected line reads "It costs 300 coins: you
  // need 1 more."
  store().SetInt("TotalCoins", 299);
  Build();
  // Build() doesn't create this panel. The test makes it outside root and hands it to the menu
  // before BuyBus() needs it.
  GameObject& low = eng.CreateObject("LowCoinsPenal");
  GameObject& line = eng.CreateObject("LowCoinsText", &low);
  menu->LowCoinsText = &line.AddComponent<UiText>();
  low.SetActive(false);
  menu->LowCoinsPenal = &low;
  menu->NextBus();
  menu->BuyBus();
  EXPECT_EQ(store().GetInt("TotalCoins"), 299);
  EXPECT_EQ(store().GetInt("PlayerBus1"), 0);
  EXPECT_TRUE(Shown(menu->LowCoinsPenal));
  EXPECT_EQ(menu->LowCoinsText->text, "It costs " + std::to_string(menu->BusesPrice[1]) +
                                          " coins: you need " +
                                          std::to_string(menu->BusesPrice[1] - 299) + " more.");
  EXPECT_FALSE(Shown(menu->BuyAllBusesOfferPenal));
  EXPECT_FALSE(Shown(menu->GarageCongratulationFade));
}

TEST_F(GarageTest, ANegativeBusPriceBuysNothing) {
  store().SetInt("TotalCoins", 10);
  Build();
  // Changed after the start, so the purchase has to check the price when it is made. Subtracting
  // -5 from 10 would otherwise raise the balance to 15.
  menu->BusesPrice[1] = -5;
  menu->NextBus();
  menu->BuyBus();
  EXPECT_EQ(store().GetInt("TotalCoins"), 10);
  EXPECT_EQ(store().GetInt("PlayerBus1"), 0);
}

TEST_F(GarageTest, TheAllModesOfferShowsAtEverySecondConfirmation) {
  Build();
  menu->PlayBtn();
  // Modesoffer goes from 0 to 1 here without an offer, and from 1 to 0 with one at the second
  // confirmation. That is the opposite phase to AllGameoffer, which shows its offer on the way
  // from 0 to 1.
  menu->SelectBus();
  EXPECT_EQ(store().GetInt("SelectedBus"), 0);
  EXPECT_TRUE(Shown(menu->ModesPenal));
  EXPECT_FALSE(Shown(menu->GaragePenal));
  EXPECT_FALSE(Shown(menu->BuyAllModesOfferPenal));
  EXPECT_EQ(store().GetInt("Modesoffer"), 1);
  menu->BackToGarage();
  EXPECT_TRUE(Shown(menu->GaragePenal));
  menu->SelectBus();
  EXPECT_TRUE(Shown(menu->BuyAllModesOfferPenal));
  EXPECT_EQ(store().GetInt("Modesoffer"), 0);
}

// ------------------------------------------------------------------------------------- modes

struct GateCase {
  const char* what;
  int mode;
  // Empty when the mode has no threshold; nothing is stored then.
  const char* key;
  int value;
  // Expected right after the start, before any mode is chosen.
  bool badge;
  // Expected outcome of SelectMode(): if true, the mode is stored and its level panel replaces the
  // modes panel; if false, all three stay as they were.
  bool opens;
  const char* offer;  // shown when closed
};
// Takes the menu fixture from GarageTest and adds only the parameter, so each case runs on its own
// engine and store.
class GarageGateTest : public GarageTest, public ::testing::WithParamInterface<GateCase> {};

// The badge and the gate are separate checks with limits one apart. With UnlockCareer at 3 the
// badge of mode 1 is gone, yet SelectMode(1) is refused and shows Buy2ndModeOffer; at 4 it opens.
TEST_P(GarageGateTest, ModesOpenAtTheirThresholdAndTheBadgeGoesOneEarlier) {
  const GateCase c = GetParam();
  if (c.key[0]) store().SetInt(c.key, c.value);
  // A known earlier choice, so that a refused selection can be seen to leave it in place.
  store().SetInt("Mode", 3);
  Build();
  EXPECT_EQ(Badge(c.mode), c.badge) << c.what;
  // The menu starts on the main panel, so the modes panel is shown by hand. The check below can
  // then tell whether SelectMode() hid it.
  menu->ModesPenal->SetActive(true);
  menu->SelectMode(c.mode);
  EXPECT_EQ(store().GetInt("Mode"), c.opens ? c.mode : 3) << c.what;
  EXPECT_EQ(Shown(menu->LevelsPenal[static_cast<size_t>(c.mode)]), c.opens) << c.what;
  EXPECT_EQ(Shown(menu->ModesPenal), !c.opens) << c.what;
  if (c.offer[0]) {
    EXPECT_EQ(root->FindChild(c.offer)->activeSelf(), !c.opens) << c.what;
  }
}
// The cases sit on both sides of each limit: 2, 3 and 4 for career, 3 and 4 for airport, 7, 8 and
// 9 for parking. Test names are built from the index because googletest names allow no spaces or
// punctuation like those in the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Gates, GarageGateTest,
    ::testing::Values(
        GateCase{"career 2: badge, closed", 1, "UnlockCareer", 2, true, false, "Buy2ndModeOffer"},
        GateCase{"career 3: no badge, still closed", 1, "UnlockCareer", 3, false, false,
                 "Buy2ndModeOffer"},
        GateCase{"career 4: open", 1, "UnlockCareer", 4, false, true, "Buy2ndModeOffer"},
        GateCase{"airport 3: no badge, closed", 2, "UnlockAirport", 3, false, false,
                 "Buy3rdModeOffer"},
        GateCase{"airport 4: open", 2, "UnlockAirport", 4, false, true, "Buy3rdModeOffer"},
        GateCase{"parking 7: badge, closed", 4, "UnlockParking1", 7, true, false,
                 "Buy5thModeOffer"},
        GateCase{"parking 8: no badge, closed", 4, "UnlockParking1", 8, false, false,
                 "Buy5thModeOffer"},
        GateCase{"parking 9: open", 4, "UnlockParking1", 9, false, true, "Buy5thModeOffer"},
        GateCase{"mode 0 always open", 0, "", 0, false, true, ""},
        GateCase{"mode 3 always open", 3, "", 0, false, true, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GarageTest, SetUpShowsLockBadgesButNeverHidesOne) {
  // Must be set before Build(), which reads it while creating the badges. A stored 9 is past each
  // threshold, so a badge still showing proves that set-up only switches badges on.
  badgesInScene = true;
  store().SetInt("UnlockCareer", 9);
  store().SetInt("UnlockAirport", 9);
  store().SetInt("UnlockParking1", 9);
  Build();
  for (int mode : {1, 2, 4}) EXPECT_TRUE(Badge(mode)) << mode;
}

TEST_F(GarageTest, AModeWithoutALevelPanelChangesNothing) {
  store().SetInt("Mode", 2);
  Build();
  menu->ModesPenal->SetActive(true);
  // The index is checked before anything is stored or hidden, so a refused mode leaves both the
  // earlier choice and the open panel untouched.
  menu->SelectMode(7);
  EXPECT_EQ(store().GetInt("Mode"), 2);
  EXPECT_TRUE(Shown(menu->ModesPenal));
  EXPECT_TRUE(eng.LogHas("Menu_Manager: index 7 is outside LevelsPenal (5 entries)"));
}

TEST_F(GarageTest, BackToModePenalHidesEveryLevelPanel) {
  Build();
  menu->SelectMode(0);
  // A second panel is opened by hand, to prove that going back closes all of them and not just the
  // one for the chosen mode.
  menu->LevelsPenal[3]->SetActive(true);
  menu->BackToModePenal();
  for (const auto& p : menu->LevelsPenal) EXPECT_FALSE(p->activeSelf());
  EXPECT_TRUE(Shown(menu->ModesPenal));
}

// ----------------------------------------------------------------------------------- loading

// A level button leads into the level behind it (it only loaded build position 2, the
// showroom, and stored "Level", which nothing reads).
TEST_F(GarageTest, ALevelButtonStoresItsLevelAndLoadsItFiveSecondsLater) {
  // Empty scenes are enough, since only the names of the loaded scenes are compared. Target is
  // registered as well, so a load by build position would appear in the list and fail the test.
  for (const char* s : {"Start", "Loading", "Target", "Autumn 1", "BusGameScene"})
    eng.RegisterScene(s, [](Scene&) {});
  eng.runtime().SetBuildOrder({"Start", "Loading", "Target"});
  store().SetInt("Mode", 1);  // the airport family, opened by SelectMode
  Build();
  menu->SelectLevel(4);
  EXPECT_EQ(store().GetInt("Level"), 4);
  EXPECT_EQ(store().GetInt("Mode"), 1);  // the Autumn routes
  EXPECT_EQ(store().GetInt("My_Level"), 4);
  EXPECT_TRUE(Shown(menu->LoadingPenal));
  // 4.95 seconds and then 0.1 more put the two checks on either side of the five-second delay.
  // Before it, no load is pending and the test scene is still there.
  eng.RunSeconds(4.95);
  EXPECT_FALSE(eng.scenes().loadPending());
  EXPECT_NE(eng.runtime().loadedScene(test::kTestSceneName), nullptr);
  eng.RunSeconds(0.1);
  // The whole list is compared, so both scenes must be loaded, in this order, and the test scene
  // must be gone.
  const std::vector<std::string> loaded{"Autumn 1", "BusGameScene"};
  EXPECT_EQ(eng.scenes().loadedSceneNames(), loaded);
}

TEST_F(GarageTest, CallLoadingLoadsWithoutStoringALevel) {
  eng.RegisterScene("Target", [](Scene&) {});
  // Build positions count from 0, so Target is position 2, the one CallLoading() loads. A and B
  // only fill the places before it.
  eng.runtime().SetBuildOrder({"A", "B", "Target"});
  // A value stored beforehand, so the test can show that this path leaves it alone.
  store().SetInt("Level", 6);
  Build();
  menu->CallLoading();
  eng.RunSeconds(5.05);
  EXPECT_EQ(store().GetInt("Level"), 6);
  const std::vector<std::string> loaded{"Target"};
  EXPECT_EQ(eng.scenes().loadedSceneNames(), loaded);
}

// -------------------------------------------------------------------------------- sound, misc

TEST_F(GarageTest, TheSoundButtonTogglesAndIgnoresOtherValues) {
  Build();
  menu->SoundSetting();
  EXPECT_EQ(store().GetInt("Sound"), 1);
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 0);
  EXPECT_EQ(menu->SoundBtnImg->sprite, kSoundOff);
  menu->SoundSetting();
  EXPECT_EQ(store().GetInt("Sound"), 0);
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 1);
  EXPECT_EQ(menu->SoundBtnImg->sprite, kSoundOn);
  // The toggle knows only 0 and 1. With 5 it changes neither the stored number nor the picture,
  // which still shows sound on from the step before.
  store().SetInt("Sound", 5);
  menu->SoundSetting();
  EXPECT_EQ(store().GetInt("Sound"), 5);
  EXPECT_EQ(menu->SoundBtnImg->sprite, kSoundOn);
}

TEST_F(GarageTest, QuitAndLinkGoToTheOperatingSystem) {
  Build();
  menu->OpenUrl("https://example.com/privacy");
  menu->QuitGame();
  const std::vector<std::string> opened{"https://example.com/privacy"};
  // The test engine records the request, so the address can be compared afterwards.
  EXPECT_EQ(eng.recordedOs().openedUrls(), opened);
  EXPECT_TRUE(eng.os().quitRequested());
}

TEST(ButtonSound, PressingPlaysTheSharedClickFromTheStart) {
  test::TestEngine eng;
  // The component finds the shared source by this object name; the button itself has no audio
  // source.
  AudioSource& shared = eng.CreateObject("Button_Sound").AddComponent<AudioSource>();
  shared.clip = {"click", 0.2f};
  GameObject& button = eng.CreateObject("AnyButton");
  button.AddComponent<UiButton>();
  Button_Sound& sound = button.AddComponent<Button_Sound>();
  sound.OnPointerDown({});
  // The release adds no second click, so the count stays at 1 for a full press.
  sound.OnPointerUp({});
  EXPECT_EQ(shared.playCount(), 1);
  EXPECT_TRUE(shared.isPlaying());
}

TEST(ButtonSound, WithoutTheSharedSoundObjectItLogsAndGoesOn) {
  test::TestEngine eng;
  Button_Sound& sound = eng.CreateObject("AnyButton").AddComponent<Button_Sound>();
  // A missing shared object costs only the sound: the press returns normally and the message isn't
  // counted as an error.
  sound.OnPointerDown({});
  EXPECT_TRUE(eng.LogHas("Button_Sound: no object \"Button_Sound\" with an audio source"));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST(CustomAdScript, SuccessiveStartsAlternateThePromotionsStartingWithTheFirst) {
  test::TestEngine eng;
  // The engine, and with it the store, outlives each host. The flag therefore carries over: 0
  // shows AD1 and becomes 1, then 1 shows AD2 and becomes 0.
  for (int start = 0; start < 3; ++start) {
    GameObject& host = eng.CreateObject("Promo");
    // Inactive until both references are set, because the choice is made on activation.
    host.SetActive(false);
    GameObject& ad1 = eng.CreateObject("AD1", &host);
    GameObject& ad2 = eng.CreateObject("AD2", &host);
    auto& promo = host.AddComponent<Custom_Ad_Script>();
    promo.AD1 = &ad1;
    promo.AD2 = &ad2;
    host.SetActive(true);
    const bool first = start % 2 == 0;
    EXPECT_EQ(ad1.activeSelf(), first) << start;
    EXPECT_EQ(ad2.activeSelf(), !first) << start;
    EXPECT_EQ(eng.store().GetInt("CustomeAd"), first ? 1 : 0);
    // Removes this host and runs a frame, so each pass starts with only its own promotion object.
    Destroy(&host);
    eng.RunFrame();
  }
}

TEST(MenuInstructionText, EveryActivationWritesItsString) {
  test::TestEngine eng;
  GameObject& o = eng.CreateObject("Hint");
  o.SetActive(false);
  UiText& text = o.AddComponent<UiText>();
  auto& hint = o.AddComponent<MenuInstructionText>();
  hint.Str = "Tap a bus to choose it";
  o.SetActive(true);
  EXPECT_EQ(text.text, "Tap a bus to choose it");
  // Overwritten on purpose: only a new write at the second activation can bring the string back,
  // so a component that wrote just once would fail.
  text.text = "changed";
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(text.text, "Tap a bus to choose it");
}

}  // namespace
}  // namespace bl
