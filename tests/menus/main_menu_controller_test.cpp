// The showroom: first start, skins and their purchase, the level list of an environment, the
// level start with its advert and loads, sound buttons and the banner swaps.
#include "menus/main_menu_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/ui_effects.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

const Sprite kUnlockedStars{"stars_on"};
const Sprite kLockedStars{"stars_off"};
const AudioClip kNext{"next"}, kBack{"back"}, kLevel{"level"};
// Neither coordinate matches a position the tests expect the controller to set, so a list that was
// left alone can be told from one that was moved.
constexpr Vec2 kSliderScenePosition{123, 45};

// Builds a whole showroom scene around one controller and reads the results back from the scene
// objects, the store, the adverts and the audio. A test that needs stored values writes them
// before Build, because the set-up that Build triggers reads them.
class ShowroomTest : public ::testing::Test {
 protected:
  test::TestEngine eng;
  GameObject* root = nullptr;
  MainMenuController* menu = nullptr;
  AudioSource* click = nullptr;
  std::vector<UiButton*> levels;
  std::vector<UiText*> coinTexts;
  UiRect* levelSlider = nullptr;

  GameObject& Panel(const char* name, bool active) {
    GameObject& o = eng.CreateObject(name, root);
    o.SetActive(active);
    return o;
  }
  UiSlider& Bar(const char* name, GameObject& parent) {
    GameObject& o = eng.CreateObject(name, &parent);
    o.AddComponent<Animate_Specification_Slider>();
    return o.AddComponent<UiSlider>();
  }

  // The store is filled by the test before Build; Build runs the set-up.
  void Build(int levelButtons = 9) {
    root = &eng.CreateObject("Showroom");
    // The controller must find its fields filled when its set-up runs, so the root is inactive
    // while the scene is put together and is switched on as Build's last step.
    root->SetActive(false);
    MainMenuController& m = root->AddComponent<MainMenuController>();
    menu = &m;

    click = &eng.CreateObject("ButtonClick", root).AddComponent<AudioSource>();
    m.ButtonClick = click;
    m.NextBtnClip = kNext;
    m.BackBtnClip = kBack;
    m.LevelBtnClip = kLevel;

    m.UIMainMenu = &Panel("UIMainMenu", true);
    GameObject& truckPanel = Panel("UiTruckPenal", false);
    m.UiTruckPenal = &truckPanel;
    m.UiModesPenal = &Panel("UiModesPenal", false);
    m.UiEnvironmentPenal = &Panel("UiEnvironmentPenal", false);
    GameObject& levelPanel = Panel("UiLevelPenal", false);
    m.UiLevelPenal = &levelPanel;
    m.UiLoading = &Panel("UiLoading", false);
    m.UIExitPanel = &Panel("UIExitPanel", false);
    m.UISettingsPanel = &Panel("UISettingsPanel", false);
    m.LoadingAdvertisementPanel = &Panel("LoadingAdvertisementPanel", false);
    m.UiScreenFade = &Panel("UiScreenFade", false);
    m.LowCoinsPenal = &Panel("LowCoinsPenal", false);
    m.BuyThisTruckBtn = &eng.CreateObject("BuyThisTruckBtn", &truckPanel);
    m.SelectTruckBtn = &eng.CreateObject("SelectTruckBtn", &truckPanel);
    m.TruckPriceText = &eng.CreateObject("TruckPriceText", &truckPanel).AddComponent<UiText>();
    m.Accelration = &Bar("Accelration", truckPanel);
    m.Speed = &Bar("Speed", truckPanel);
    m.Brake = &Bar("Brake", truckPanel);
    m.Power = &Bar("Power", truckPanel);

    m.LevelUnlockedStars = kUnlockedStars;
    m.LevelLockedStars = kLockedStars;
    GameObject& list = eng.CreateObject("LevelSlider", &levelPanel);
    levelSlider = &list.AddComponent<UiRect>();
    levelSlider->anchoredPosition = kSliderScenePosition;
    m.LevelSlider = levelSlider;
    for (int i = 0; i < levelButtons; ++i) {
      GameObject& b = eng.CreateObject("Level " + std::to_string(i), &list);
      UiButton& button = b.AddComponent<UiButton>();
      b.AddComponent<Animator>();
      b.AddComponent<UiShineEffect>();
      // The order of these four children matters: stars 0, status 1, unlocked mark 2, lock mark 3.
      // The helpers and tests below reach them by index.
      eng.CreateObject("Stars", &b).AddComponent<UiImage>();
      eng.CreateObject("Status", &b).AddComponent<UiText>();
      eng.CreateObject("UnlockedMark", &b);
      eng.CreateObject("LockMark", &b);
      levels.push_back(&button);
      m.LevelsBtns.push_back(&button);
    }

    for (int i = 0; i < 2; ++i) {
      UiText& t = eng.CreateObject("Coins", root).AddComponent<UiText>();
      // A marker text, so a test can see whether the set-up wrote a coin figure or left the text
      // from the scene.
      t.text = "scene";
      coinTexts.push_back(&t);
      m.AllCoinsText.push_back(&t);
    }

    GameObject& bus = eng.CreateObject("ShowBus", root);
    m.TruckObj = &bus;
    m.BusAnimator = &bus.AddComponent<Animator>();
    // No part is given a material here, so a null material after the set-up means that nothing was
    // painted.
    for (const char* part : {"Body", "Door1", "Door2", "Door3", "Seats"}) {
      MeshRenderer& r = eng.CreateObject(part, &bus).AddComponent<MeshRenderer>();
      std::string p = part;
      if (p == "Body") m.BusBody = &r;
      if (p == "Door1") m.BusDoor1 = &r;
      if (p == "Door2") m.BusDoor2 = &r;
      if (p == "Door3") m.BusDoor3 = &r;
      if (p == "Seats") m.BusSeats = &r;
    }
    GameObject& pos = eng.CreateObject("TransformPos", root);
    pos.transform().SetPosition({1, 2, 3});
    m.TransformPos = &pos;
    // The body, seat and light arrays have four entries each, as does the price list. The skin and
    // seat numbers index them, so they have to stay equally long.
    for (int i = 0; i < 4; ++i) {
      m.BusMat.push_back(MakeMaterial("body" + std::to_string(i), Color::White()));
      m.SeatMat.push_back(MakeMaterial("seat" + std::to_string(i), Color::White()));
      m.TruckLightPng.push_back(&eng.CreateObject("Light" + std::to_string(i), root));
    }
    m.TruckPrice = {0, 500, 1000, 1500};
    root->SetActive(true);
  }

  Store& store() { return eng.store(); }
  GameObject& ButtonObj(int i) { return levels[static_cast<size_t>(i)]->gameObject(); }
  UiText& Status(int i) { return *ButtonObj(i).child(1)->GetComponent<UiText>(); }
  const Sprite& Stars(int i) { return ButtonObj(i).child(0)->GetComponent<UiImage>()->sprite; }
  bool Animated(int i) { return ButtonObj(i).GetComponent<Animator>()->enabled(); }
  bool Shining(int i) { return ButtonObj(i).GetComponent<UiShineEffect>()->enabled(); }
  // Reads the object's own flag, not that of its parents: a button inside the truck panel can
  // count as shown while the panel itself is hidden.
  bool Shown(const Ref<GameObject>& o) { return o->activeSelf(); }
  std::string BodyMaterial() { return menu->BusBody->material()->name; }
  std::string SeatMaterial() { return menu->BusSeats->material()->name; }
  // Gives the lit light's index when exactly one is on, and -2 for none or several, so comparing
  // it with a skin number also proves that the other lights are off.
  int LightShown() {
    int shown = -1, count = 0;
    for (int i = 0; i < 4; ++i)
      if (menu->TruckLightPng[static_cast<size_t>(i)]->activeSelf()) shown = i, ++count;
    return count == 1 ? shown : -2;
  }
};

// ------------------------------------------------------------------------------- first start

TEST_F(ShowroomTest, AnEmptyStoreStartsOnTheMainPanelWithSkinZeroOwnedAndSoundOn) {
  // A volume other than 1 beforehand, so the later check shows that the set-up turned the sound up
  // itself.
  eng.engine().audio().SetMasterVolume(0.3f);
  Build();
  EXPECT_EQ(store().GetInt("Truck0"), 1);
  EXPECT_EQ(menu->SkinNo, 0);
  EXPECT_EQ(BodyMaterial(), "body0");
  EXPECT_EQ(menu->BusDoor3->material()->name, "body0");
  EXPECT_EQ(SeatMaterial(), "seat0");
  EXPECT_EQ(LightShown(), 0);
  EXPECT_TRUE(Shown(menu->UIMainMenu));
  EXPECT_FALSE(Shown(menu->UiModesPenal));
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 1);
  EXPECT_EQ(coinTexts[0]->text, "scene");  // no coins: the scene's text stays
  EXPECT_EQ(click->oneShotCount(), 0);
}

TEST_F(ShowroomTest, TheStoredSkinIsPaintedAndLitAndCoinsShown) {
  store().SetInt("TruckSkin", 2);
  store().SetInt("TruckSeatNo", 2);
  store().SetInt("TotalCoins", 750);
  // The stored value works in reverse: 1 means sound off, hence the master volume of 0 below,
  // while an absent entry reads as 0 and means on.
  store().SetInt("Sound", 1);
  Build();
  EXPECT_EQ(BodyMaterial(), "body2");
  EXPECT_EQ(SeatMaterial(), "seat2");
  EXPECT_EQ(LightShown(), 2);
  EXPECT_EQ(coinTexts[1]->text, "750");
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(), 0);
}

TEST_F(ShowroomTest, ReturningFromALevelOpensOnTheModesPanelAndClearsTheFlag) {
  // The flag is good for one return: the set-up opens the modes panel for it and resets it, so a
  // later start shows the main panel again.
  store().SetInt("IsNextBtnClick", 1);
  Build();
  EXPECT_FALSE(Shown(menu->UIMainMenu));
  EXPECT_TRUE(Shown(menu->UiModesPenal));
  EXPECT_EQ(store().GetInt("IsNextBtnClick"), 0);
}

TEST_F(ShowroomTest, AStoredSkinOutsideTheArraysPaintsNothingAndSaysSo) {
  // There are four skins, so index 9 must be rejected before the array is read. The body is left
  // without a material, and the log names the index and the array.
  store().SetInt("TruckSkin", 9);
  store().SetInt("TruckSeatNo", 9);
  Build();
  EXPECT_EQ(menu->BusBody->material(), nullptr);
  EXPECT_TRUE(eng.LogHas("MainMenuController: index 9 is outside BusMat (4 entries)"));
  menu->NextTruckSkin();  // above 3: back to skin 0
  EXPECT_EQ(menu->SkinNo, 0);
  EXPECT_EQ(BodyMaterial(), "body0");
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// ------------------------------------------------------------------------------------- skins

TEST_F(ShowroomTest, SteppingSkinsCyclesThroughFourAndShowsBuyOrSelect) {
  // Skin 2 is owned beforehand, so one round through the skins meets both the buy and the select
  // button.
  store().SetInt("Truck2", 1);
  Build();
  // Moves the bus away, so the later check shows that a step puts it back at TransformPos, which
  // Build placed at 1, 2, 3.
  menu->TruckObj->transform().SetPosition({9, 9, 9});
  menu->NextTruckSkin();
  EXPECT_EQ(menu->SkinNo, 1);
  EXPECT_EQ(menu->SeatNo, 1);
  EXPECT_EQ(BodyMaterial(), "body1");
  EXPECT_EQ(LightShown(), 1);
  EXPECT_TRUE(Shown(menu->BuyThisTruckBtn));
  EXPECT_FALSE(Shown(menu->SelectTruckBtn));
  EXPECT_EQ(menu->TruckPriceText->text, "500");
  EXPECT_EQ(menu->TruckObj->transform().position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(menu->BusAnimator->currentState(), "MMBus");
  EXPECT_FLOAT_EQ(menu->BusAnimator->currentNormalizedStart(), 0.1f);
  EXPECT_EQ(click->lastOneShot(), kLevel);

  menu->NextTruckSkin();  // skin 2 is owned; its price still shows
  EXPECT_FALSE(Shown(menu->BuyThisTruckBtn));
  EXPECT_TRUE(Shown(menu->SelectTruckBtn));
  EXPECT_EQ(menu->TruckPriceText->text, "1000");
  menu->NextTruckSkin();
  menu->NextTruckSkin();  // from 3 back to 0
  EXPECT_EQ(menu->SkinNo, 0);
  EXPECT_EQ(SeatMaterial(), "seat0");
  EXPECT_TRUE(Shown(menu->SelectTruckBtn));
}

struct BarCase {
  int skin;
  float accelration, speed, brake, power;
};
class ShowroomBarsTest : public ShowroomTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ShowroomBarsTest, TheSpecificationBarsFillUpToTheSkinsValues) {
  const BarCase c = GetParam();
  store().SetInt("TruckSkin", c.skin);
  store().SetInt("TruckSeatNo", c.skin);
  Build();
  // Opening the truck panel starts the fill for the stored skin; the bars then rise over the
  // following frames, which is why four seconds are run below.
  menu->SelectPlay();
  EXPECT_FLOAT_EQ(menu->Power->value(), 0);  // the fill starts from empty
  eng.RunSeconds(4);
  const std::pair<UiSlider*, float> bars[] = {{menu->Accelration.get(), c.accelration},
                                              {menu->Speed.get(), c.speed},
                                              {menu->Brake.get(), c.brake},
                                              {menu->Power.get(), c.power}};
  for (auto [slider, value] : bars) {
    // The fill grows in steps and ends with the one that reaches the value, so it may pass it by
    // less than 0.01. The small allowance underneath covers float rounding.
    EXPECT_GE(slider->value(), value - 1e-5f) << slider->name();
    EXPECT_LT(slider->value(), value + 0.01f) << slider->name();
  }
}
INSTANTIATE_TEST_SUITE_P(Skins, ShowroomBarsTest,
                         ::testing::Values(BarCase{0, 0.8f, 0.3f, 0.8f, 0.7f},
                                           BarCase{1, 0.6f, 0.4f, 0.7f, 0.9f},
                                           BarCase{2, 0.4f, 0.5f, 0.9f, 0.8f},
                                           BarCase{3, 0.3f, 0.6f, 0.8f, 0.75f}));

TEST_F(ShowroomTest, BuyingASkinAtExactlyTheBalanceLeavesZeroAndTheOldFigure) {
  // Equal to the price of skin 1, so the test sits on the limit: 500 - 500 = 0 is still a valid
  // purchase, while a balance of 499 is refused in the next test.
  store().SetInt("TotalCoins", 500);
  Build();
  EXPECT_EQ(coinTexts[0]->text, "500");
  menu->NextTruckSkin();  // skin 1, price 500
  menu->BuyTruckBody();
  EXPECT_EQ(store().GetInt("TotalCoins"), 0);
  EXPECT_EQ(store().GetInt("Truck1"), 1);
  EXPECT_EQ(store().GetInt("TruckSkin"), 0);  // owned, not confirmed
  EXPECT_EQ(coinTexts[0]->text, "500");
  EXPECT_FALSE(Shown(menu->BuyThisTruckBtn));
  EXPECT_TRUE(Shown(menu->SelectTruckBtn));
  EXPECT_TRUE(eng.log().Contains("Truck1TotalCoins : 0"));
  EXPECT_EQ(click->lastOneShot(), kNext);
}

TEST_F(ShowroomTest, BuyingASkinWithTooFewCoinsShowsTheLowCoinsPanel) {
  store().SetInt("TotalCoins", 499);
  Build();
  menu->NextTruckSkin();
  // Counted after the skin step, which clicks as well, so the one extra click below belongs to the
  // refused purchase.
  const int clicks = click->oneShotCount();
  menu->BuyTruckBody();
  EXPECT_EQ(store().GetInt("TotalCoins"), 499);
  EXPECT_EQ(store().GetInt("Truck1"), 0);
  EXPECT_TRUE(Shown(menu->BuyThisTruckBtn));
  EXPECT_TRUE(Shown(menu->LowCoinsPenal));  // it used to stay hidden: no feedback at all
  EXPECT_EQ(click->oneShotCount(), clicks + 1);
  EXPECT_FALSE(eng.LogHas("TotalCoins : "));
}

TEST_F(ShowroomTest, ANegativeSkinPriceBuysNothing) {
  store().SetInt("TotalCoins", 100);
  Build();
  // A plain balance check would let this price through, as -50 is below 100, and paying it would
  // raise the coins to 100 + 50 = 150. It has to be refused on its own account.
  menu->TruckPrice[1] = -50;
  menu->NextTruckSkin();
  menu->BuyTruckBody();
  EXPECT_EQ(store().GetInt("TotalCoins"), 100);
  EXPECT_EQ(store().GetInt("Truck1"), 0);
  EXPECT_TRUE(eng.LogHas("is negative; nothing bought"));
}

TEST_F(ShowroomTest, ConfirmingASkinStoresItAndOpensTheModes) {
  Build();
  menu->NextTruckSkin();
  // Stepping changes just the skin on show; confirming writes skin and seat to the store, from
  // where the next set-up paints them.
  menu->SelectTruck();
  EXPECT_EQ(store().GetInt("TruckSkin"), 1);
  EXPECT_EQ(store().GetInt("TruckSeatNo"), 1);
  EXPECT_TRUE(Shown(menu->UiModesPenal));
  EXPECT_FALSE(Shown(menu->UiTruckPenal));
  EXPECT_TRUE(Shown(menu->UiScreenFade));
}

// -------------------------------------------------------------------------------- level list

TEST_F(ShowroomTest, OnAnEmptyStoreEveryEnvironmentShowsLevelZeroAsCurrent) {
  Build();
  // One menu goes through modes 0 to 3 in turn, so each later round also has to overwrite what the
  // previous one left on the buttons.
  for (int mode = 0; mode < 4; ++mode) {
    menu->SelectMode(mode);
    EXPECT_EQ(store().GetInt("Mode"), mode);
    EXPECT_EQ(Status(0).text, "Play It") << mode;
    EXPECT_EQ(Status(0).color, Color::Green());
    EXPECT_TRUE(Animated(0));
    EXPECT_TRUE(Shining(0));
    EXPECT_TRUE(levels[0]->enabled());
    for (int i = 1; i < 9; ++i) {
      EXPECT_EQ(Status(i).text, "Locked") << mode << " " << i;
      EXPECT_FALSE(levels[static_cast<size_t>(i)]->enabled());
    }
    EXPECT_EQ(levelSlider->anchoredPosition, kSliderScenePosition);
  }
}

struct UnlockCase {
  int value;
  bool sliderMoves;
  float sliderX;
};
class ShowroomUnlockTest : public ShowroomTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(ShowroomUnlockTest, TheUnlockValueSetsTheButtonStatesAndTheListPosition) {
  const UnlockCase c = GetParam();
  // The key must fit the mode selected below: mode 0 reads UnlockNight, 1 UnlockAutumn, 2
  // UnlockSnow and 3 UnlockDay.
  store().SetInt("UnlockSnow", c.value);
  Build();
  menu->SelectMode(2);
  EXPECT_TRUE(eng.log().Contains(std::to_string(c.value) + " ; dedd"));
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    GameObject& b = ButtonObj(i);
    // The unlock value is the index of the level to play next. With 3, levels 0 to 2 are Unlocked,
    // 3 is Play It and 4 to 8 are Locked.
    if (i < c.value) {
      EXPECT_EQ(Status(i).text, "Unlocked");
      EXPECT_EQ(Status(i).color, Color::Yellow());
    } else if (i == c.value) {
      EXPECT_EQ(Status(i).text, "Play It");
      EXPECT_EQ(Status(i).color, Color::Green());
    } else {
      EXPECT_EQ(Status(i).text, "Locked");
      EXPECT_EQ(Status(i).color, Color::White());
    }
    // The current level counts as open too: its button works, and it has the unlocked stars and
    // mark. Its text, animation and shine set it apart from the levels before it.
    const bool open = i <= c.value;
    EXPECT_EQ(levels[static_cast<size_t>(i)]->enabled(), open);
    EXPECT_EQ(Stars(i), open ? kUnlockedStars : kLockedStars);
    EXPECT_EQ(b.child(2)->activeSelf(), open);
    EXPECT_EQ(b.child(3)->activeSelf(), !open);
    EXPECT_EQ(Animated(i), i == c.value);
    EXPECT_EQ(Shining(i), i == c.value);
  }
  const Vec2 expected = c.sliderMoves ? Vec2{c.sliderX, 0} : kSliderScenePosition;
  EXPECT_EQ(levelSlider->anchoredPosition, expected);
}
// Values 1 and 3 share the position x = 0, 4 has a place of its own, and 5 and 7 share the one
// furthest along. For 0 and 8, the first and the last level, the list is not moved.
INSTANTIATE_TEST_SUITE_P(Values, ShowroomUnlockTest,
                         ::testing::Values(UnlockCase{0, false, 0}, UnlockCase{1, true, 0},
                                           UnlockCase{3, true, 0}, UnlockCase{4, true, -528.1229f},
                                           UnlockCase{5, true, -1054.831f},
                                           UnlockCase{7, true, -1054.831f},
                                           UnlockCase{8, false, 0}));

TEST_F(ShowroomTest, OnlyAutumnLeavesOutTheUnlockLogLine) {
  store().SetInt("UnlockAutumn", 6);
  Build();
  // Mode 1 fills the list like the others apart from the log line, so the text of button 6 is
  // checked as well to show that the selection took effect.
  menu->SelectMode(1);
  EXPECT_FALSE(eng.LogHas(" ; dedd"));
  EXPECT_EQ(Status(6).text, "Play It");
}

TEST_F(ShowroomTest, ReselectingAnEnvironmentMovesTheCurrentMark) {
  store().SetInt("UnlockNight", 3);
  Build();
  menu->SelectMode(0);
  menu->SelectMode(1);  // Autumn: nothing unlocked beyond level 0
  EXPECT_EQ(Status(3).text, "Locked");
  EXPECT_FALSE(Animated(3));
  EXPECT_FALSE(Shining(3));
  EXPECT_EQ(Status(0).text, "Play It");
}

TEST_F(ShowroomTest, AnUnlockValueBeyondTheButtonsUnlocksThemAllAndIndexesNothingPast) {
  store().SetInt("UnlockDay", 12);
  // Five buttons against an unlock value of 12: the indexes 0 to 4 are all below 12, so none is
  // marked as the level to play, and the pass must end at the last button and not at the value.
  Build(5);
  menu->SelectMode(3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(i).text, "Unlocked");
  EXPECT_TRUE(eng.LogHas("unlock value 12 of mode 3 is outside the 5 level buttons"));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(ShowroomTest, AModeWithoutEnvironmentStoresItButLeavesTheListAlone) {
  Build();
  // Fills the list from a valid mode first, so the text checked below must have survived the
  // selection of mode 6, which has no levels to show.
  menu->SelectMode(0);
  menu->SelectMode(6);
  EXPECT_EQ(store().GetInt("Mode"), 6);
  EXPECT_EQ(Status(0).text, "Play It");
  EXPECT_TRUE(Shown(menu->UiLevelPenal));
}

// ------------------------------------------------------------------------------- level start

TEST_F(ShowroomTest, ALevelStartAsksForTheAdvertAfterOneSecondAndLoadsTwoSecondsLater) {
  // All five scenes are registered with empty builders, so a wrong choice would load and show up
  // in the names rather than fail for lack of a scene.
  for (const char* s : {"Night 1", "Autumn 1", "Snow 1", "Day 1", "BusGameScene"})
    eng.RegisterScene(s, [](Scene&) {});
  store().SetInt("Mode", 2);
  Build();
  eng.adverts().ClearCalls();
  menu->SelectLevel(3);
  EXPECT_EQ(store().GetInt("My_Level"), 3);
  EXPECT_TRUE(eng.log().Contains("DragRaceLevel3"));
  EXPECT_TRUE(Shown(menu->LoadingAdvertisementPanel));
  EXPECT_EQ(click->lastOneShot(), kLevel);

  // The checks sit on both sides of each limit: 0.95 s and 1.05 s for the advert, 2.95 s and 3.05
  // s for the loads, all counted from SelectLevel.
  eng.RunSeconds(0.95);
  EXPECT_EQ(eng.adverts().interstitialCount(), 0);
  eng.RunSeconds(0.1);
  EXPECT_EQ(eng.adverts().interstitialCount(), 1);
  EXPECT_FALSE(Shown(menu->LoadingAdvertisementPanel));
  EXPECT_TRUE(Shown(menu->UiLoading));

  eng.RunSeconds(1.9);
  EXPECT_FALSE(eng.scenes().loadPending());
  eng.RunSeconds(0.1);
  const std::vector<std::string> loaded{"Snow 1", "BusGameScene"};
  EXPECT_EQ(eng.scenes().loadedSceneNames(), loaded);
}

TEST_F(ShowroomTest, ALevelStartForAModeWithoutEnvironmentComesBackToTheLevelPanel) {
  store().SetInt("Mode", 4);
  Build();
  menu->UiLevelPenal->SetActive(true);
  menu->SelectLevel(0);
  menu->UiLevelPenal->SetActive(false);  // as if hidden by the loading panel on top
  // Just past the three seconds at which a normal start loads; here the wait ends with the loading
  // panel closed and the levels shown again.
  eng.RunSeconds(3.1);
  EXPECT_FALSE(Shown(menu->UiLoading));
  EXPECT_TRUE(Shown(menu->UiLevelPenal));
  EXPECT_FALSE(eng.scenes().loadPending());
  EXPECT_TRUE(eng.LogHas("mode 4 has no environment scene; back to the level panel"));
}

// --------------------------------------------------------------------------- sound, adverts

struct SoundCase {
  int stored;
  bool pressOff;
  int expectedStored;
  float expectedMaster;  // -1: unchanged
};
class ShowroomSoundTest : public ShowroomTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ShowroomSoundTest, SoundButtonsOnlyActFromTheOtherState) {
  const SoundCase c = GetParam();
  store().SetInt("Sound", c.stored);
  Build();
  // Set after Build, since the set-up writes the volume itself. 0.5 is neither mute nor full, so a
  // press that changes nothing can be recognised.
  eng.engine().audio().SetMasterVolume(0.5f);
  c.pressOff ? menu->SoundOff() : menu->SoundOn();
  EXPECT_EQ(store().GetInt("Sound"), c.expectedStored);
  EXPECT_FLOAT_EQ(eng.engine().audio().masterVolume(),
                  c.expectedMaster < 0 ? 0.5f : c.expectedMaster);
  EXPECT_EQ(click->oneShotCount(), 1);
  EXPECT_EQ(click->lastOneShot(), kNext);
}
// Off from 0 stores 1 and mutes; on from 1 stores 0 and gives full volume. The other two rows
// press the button for the state already stored and change neither value.
INSTANTIATE_TEST_SUITE_P(Sound, ShowroomSoundTest,
                         ::testing::Values(SoundCase{0, true, 1, 0}, SoundCase{1, true, 1, -1},
                                           SoundCase{1, false, 0, 1}, SoundCase{0, false, 0, -1}));

TEST_F(ShowroomTest, EveryActivationPutsTheTopBannerBack) {
  Build();
  const std::vector<AdvertCall> first{AdvertCall::HideAllBanners, AdvertCall::ShowTopBanner};
  EXPECT_EQ(eng.adverts().calls(), first);
  root->SetActive(false);
  root->SetActive(true);
  EXPECT_EQ(eng.adverts().calls().size(), 4u);
  EXPECT_TRUE(eng.adverts().topBannerVisible());
}

TEST_F(ShowroomTest, SettingsAndExitDialogsSwapTheBannersAndBack) {
  Build();
  using A = AdvertCall;
  struct Step {
    void (*op)(MainMenuController&);
    const char* panel;
    bool shown;
    // Compared as a sequence, so the order counts: opening hides the banners before the
    // rectangular one is shown, and closing shows the top banner before hiding the other.
    std::vector<A> calls;
    AudioClip click;
  };
  const Step steps[] = {
      {[](MainMenuController& m) { m.OnSettings(); },
       "UISettingsPanel",
       true,
       {A::HideAllBanners, A::ShowRectBannerBottomLeft},
       kNext},
      {[](MainMenuController& m) { m.SettingBack(); },
       "UISettingsPanel",
       false,
       {A::ShowTopBanner, A::HideBottomLeftBanner},
       kBack},
      {[](MainMenuController& m) { m.OnExit(); },
       "UIExitPanel",
       true,
       {A::HideAllBanners, A::ShowRectBannerBottomLeft},
       kNext},
      {[](MainMenuController& m) { m.OnExitNo(); },
       "UIExitPanel",
       false,
       {A::ShowTopBanner, A::HideBottomLeftBanner},
       kBack},
  };
  // The steps run on one menu, and each back step closes the dialog that the step before it
  // opened, so their order has to be kept.
  for (const Step& s : steps) {
    eng.adverts().ClearCalls();
    s.op(*menu);
    EXPECT_EQ(root->FindChild(s.panel)->activeSelf(), s.shown) << s.panel;
    EXPECT_EQ(eng.adverts().calls(), s.calls) << s.panel;
    EXPECT_EQ(click->lastOneShot(), s.click) << s.panel;
  }
  EXPECT_TRUE(eng.adverts().topBannerVisible());
  EXPECT_FALSE(eng.adverts().bottomLeftBannerVisible());
}

TEST_F(ShowroomTest, ThePanelsStepForwardAndBackWithTheirClicks) {
  Build();
  using M = MainMenuController;
  struct Step {
    void (*op)(M&);
    const char* on;
    const char* off;
    AudioClip click;
  };
  const Step steps[] = {
      {[](M& m) { m.SelectPlay(); }, "UiTruckPenal", "UIMainMenu", kNext},
      {[](M& m) { m.BackToMain(); }, "UIMainMenu", "UiTruckPenal", kBack},
      {[](M& m) { m.SelectEnvironmentMode(); }, "UiEnvironmentPenal", "UiModesPenal", kNext},
      {[](M& m) { m.BackToModes(); }, "UiModesPenal", "UiEnvironmentPenal", kBack},
      {[](M& m) { m.BackToVehicle(); }, "UiTruckPenal", "UiModesPenal", kBack},
      {[](M& m) { m.BackToEnvironment(); }, "UiEnvironmentPenal", "UiLevelPenal", kBack},
  };
  // All steps act on the same menu, so each begins with the panels as the one before left them; a
  // step that is added or moved changes the starting point of those after it.
  for (const Step& s : steps) {
    s.op(*menu);
    EXPECT_TRUE(root->FindChild(s.on)->activeSelf()) << s.on;
    EXPECT_FALSE(root->FindChild(s.off)->activeSelf()) << s.off;
    EXPECT_EQ(click->lastOneShot(), s.click) << s.on;
  }
  EXPECT_TRUE(Shown(menu->UiScreenFade));
}

TEST_F(ShowroomTest, ExitYesQuitsAndTheLinkButtonOpensItsAddress) {
  Build();
  menu->OpenUrlBtn("https://example.com/more-games");
  const std::vector<std::string> opened{"https://example.com/more-games"};
  EXPECT_EQ(eng.recordedOs().openedUrls(), opened);
  // Asked before OnExitYes, so the later result cannot stem from the link button or the set-up.
  EXPECT_FALSE(eng.os().quitRequested());
  menu->OnExitYes();
  EXPECT_TRUE(eng.os().quitRequested());
}

}  // namespace
}  // namespace bl
