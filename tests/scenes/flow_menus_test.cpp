// Faults a player met in the menus and on the way from them into the levels and back, each
// reproduced by pressing the controls by name from the first screen.
#include <gtest/gtest.h>

#include <string>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "menus/levels_scroll_snap_rect.h"
#include "platform/audio.h"
#include "runtime/ui_system.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/garage_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/scene_names.h"
#include "scenes/startup_scenes.h"
#include "scenes/ui_builder.h"
#include "tests/scenes/bus_fixture.h"
#include "tests/scenes/flow_fixture.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

namespace mn = scenes::menu_names;
namespace mo = scenes::menu_objects;
namespace gn = scenes::garage_names;

class Menus : public ::testing::Test {
 protected:
  void Reach() { p.ReachShowroom(); }
  float Master() { return eng.engine().audio().masterVolume(); }
  int Key(std::string_view k) { return eng.store().GetInt(k); }
  // Showroom, vehicle, modes, environment, the level list of `mode`, then level `level`.
  void PlayShowroomLevel(int mode, int level) {
    static const std::string_view kEnv[4] = {mn::Night, mn::Autumn, mn::Snow, mn::Day};
    ASSERT_TRUE(p.Press(mn::Play));
    ASSERT_TRUE(p.Press(mn::SelectTruck));
    ASSERT_TRUE(p.Press(mn::Environment));
    ASSERT_TRUE(p.Press(kEnv[mode]));
    ASSERT_TRUE(p.Press(mn::Level(level)));
    ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::BusGameScene); }, 5));
    p.runtime().RunFrame();
  }

  TestEngine eng;
  Player p{eng.runtime()};
};

// --- one sound choice --------------------------------------------------------------------

// The settings panel applied "SoundSetting" after the showroom applied "Sound": a showroom muted
// with "Sound" sounded again, and its sound buttons then did nothing.
TEST_F(Menus, AShowroomMutedOnItsOwnButtonStaysMutedAndItsButtonsAnswer) {
  eng.store().SetInt(keys::Sound, keys::kSoundMuted);
  Reach();
  p.runtime().RunFrame();
  EXPECT_EQ(Master(), 0);
  ASSERT_TRUE(p.Press(mn::SoundOn));
  EXPECT_EQ(Master(), 1);
  EXPECT_EQ(Key(keys::Sound), keys::kSoundOn);
  EXPECT_EQ(Key(keys::SoundSetting), 0);
  ASSERT_TRUE(p.Press(mn::SoundOff));
  EXPECT_EQ(Master(), 0);
  EXPECT_EQ(Key(keys::Sound), keys::kSoundMuted);
  EXPECT_EQ(Key(keys::SoundSetting), 1);
  // The settings panel shows the same choice.
  ASSERT_TRUE(p.Press(mn::Settings));
  EXPECT_EQ(eng.runtime().Find(mn::SettingsSoundOff)->GetComponent<UiImage>()->sprite.name,
            "sound_off_lit");
}

TEST_F(Menus, AShowroomMutedInTheSettingsUnmutesOnItsOwnButton) {
  eng.store().SetInt(keys::SoundSetting, 1);  // saved off in the settings, "Sound" never set
  Reach();
  p.runtime().RunFrame();
  EXPECT_EQ(Master(), 0);
  ASSERT_TRUE(p.Press(mn::SoundOn));
  p.runtime().RunFrame();
  EXPECT_EQ(Master(), 1);
  EXPECT_EQ(Key(keys::Sound), keys::kSoundOn);
  EXPECT_EQ(Key(keys::SoundSetting), 0);
}

// Saving sound-off in the settings left the bus levels, the cargo missions and the garage loud.
TEST_F(Menus, SoundSavedOffInTheSettingsHoldsInTheLevelsAndTheGarage) {
  Reach();
  ASSERT_TRUE(p.Press(mn::Settings));
  ASSERT_TRUE(p.Press(mn::SettingsSoundOff));
  ASSERT_TRUE(p.Press(mn::SettingsSave));
  EXPECT_EQ(Key(keys::Sound), keys::kSoundMuted);
  EXPECT_EQ(Key(keys::SoundSetting), 1);

  PlayShowroomLevel(keys::kBusModeNight, 0);
  EXPECT_EQ(Master(), 0);
  // Resuming from the pause goes back to the choice, not to full volume.
  Game_Managar* gm = Game_Managar::Instance.get();
  ASSERT_NE(gm, nullptr);
  gm->Pause();
  gm->Resume();
  EXPECT_EQ(Master(), 0);

  eng.store().SetInt(keys::Mode, keys::kCargoModeDay);
  eng.store().SetInt(keys::MyLevel, 0);
  eng.scenes().LoadScene(scenes_names::Day, LoadMode::Single);
  eng.scenes().LoadScene(scenes::scene_ids::CargoStart, LoadMode::Additive);
  eng.RunFrames(3);
  ASSERT_NE(Game_Controller::instance.get(), nullptr);
  EXPECT_EQ(Master(), 0);

  eng.scenes().LoadScene(scenes::scene_ids::Garage, LoadMode::Single);
  eng.RunFrames(2);
  EXPECT_EQ(Master(), 0);
  EXPECT_EQ(eng.runtime().Find(gn::Sound)->GetComponent<UiImage>()->sprite.name,
            scenes::ui::sprites::SoundOff.name);
  // The garage's own button turns it on for every screen.
  ASSERT_TRUE(p.Press(gn::Sound));
  EXPECT_EQ(Master(), 1);
  EXPECT_EQ(Key(keys::Sound), keys::kSoundOn);
  EXPECT_EQ(Key(keys::SoundSetting), 0);
}

// --- settings buttons --------------------------------------------------------------------

// Save and Close each pressed the showroom's back button as well: one click too many.
TEST_F(Menus, SettingsSaveAndCloseClickOnceEachAsThePanelDoes) {
  Reach();
  const AudioSource& click = *eng.runtime().Find("ButtonClick")->GetComponent<AudioSource>();
  ASSERT_TRUE(p.Press(mn::Settings));
  int before = click.oneShotCount();
  ASSERT_TRUE(p.Press(mn::SettingsSave));
  EXPECT_EQ(click.oneShotCount() - before, 1);  // the save's own forward click
  EXPECT_FALSE(p.Shown(mo::SettingsPanel));
  EXPECT_TRUE(eng.adverts().topBannerVisible());
  EXPECT_FALSE(eng.adverts().bottomLeftBannerVisible());

  ASSERT_TRUE(p.Press(mn::Settings));
  before = click.oneShotCount();
  ASSERT_TRUE(p.Press(mn::SettingsClose));
  // Closing clicks back, then forward for each stored choice it puts back; nothing more.
  EXPECT_EQ(click.oneShotCount() - before, 3);
  EXPECT_FALSE(p.Shown(mo::SettingsPanel));
  EXPECT_TRUE(p.Shown(mo::MainPanel));
  EXPECT_TRUE(eng.adverts().topBannerVisible());
}

// --- purchases -----------------------------------------------------------------------------

std::string Text(rt::Runtime& rt, std::string_view name) {
  GameObject* o = rt.Find(name);
  return o ? o->GetComponent<UiText>()->text : "<hidden>";
}

// Too few coins for a skin did nothing; an owned skin still showed a price.
TEST_F(Menus, AShowroomSkinTooDearShowsThePriceAndTheCoinsMissingAndAnOwnedOneNoPrice) {
  eng.store().SetInt(keys::TotalCoins, 400);
  Reach();
  ASSERT_TRUE(p.Press(mn::Play));
  p.runtime().RunFrame();
  EXPECT_FALSE(p.Shown("TruckPriceText"));  // skin 0 is owned
  EXPECT_FALSE(p.Shown("PriceIcon"));
  ASSERT_TRUE(p.Press(mn::NextSkin));
  p.runtime().RunFrame();
  EXPECT_EQ(Text(eng.runtime(), "TruckPriceText"), "2500");
  EXPECT_TRUE(p.Shown("PriceIcon"));
  ASSERT_TRUE(p.Press(mn::BuyTruck));
  EXPECT_TRUE(p.Shown("LowCoinsPenal"));
  EXPECT_EQ(Text(eng.runtime(), "LowCoinsText"), "It costs 2500 coins: you need 2100 more.");
  EXPECT_EQ(Key(keys::TotalCoins), 400);
  EXPECT_EQ(Key(keys::Truck(1)), 0);
  ASSERT_TRUE(p.Press("LowCoinsCloseBtn"));
  EXPECT_FALSE(p.Shown("LowCoinsPenal"));
}

// Too few coins for a bus showed an unrelated "ALL BUSES OFFER".
TEST_F(Menus, AGarageBusTooDearShowsThePriceAndTheCoinsMissing) {
  eng.store().SetInt(keys::TotalCoins, 400);
  eng.store().SetInt(keys::AllGameoffer, 1);  // no whole-game offer at this start
  Reach();
  ASSERT_TRUE(p.Press(mn::Garage));
  ASSERT_TRUE(p.Press(gn::Play));
  ASSERT_TRUE(p.Press(gn::NextBus));
  ASSERT_TRUE(p.Press(gn::BuyBus));
  EXPECT_TRUE(p.Shown("LowCoinsPenal"));
  EXPECT_FALSE(p.Shown("BuyAllBusesOfferPenal"));
  EXPECT_EQ(Text(eng.runtime(), "LowCoinsText"),
            "It costs " + std::to_string(scenes::kGarageBusPrices[1]) + " coins: you need " +
                std::to_string(scenes::kGarageBusPrices[1] - 400) + " more.");
  EXPECT_EQ(Key(keys::PlayerBus(1)), 0);
  ASSERT_TRUE(p.Press(gn::CloseOf("LowCoinsPenal")));
  EXPECT_FALSE(p.Shown("LowCoinsPenal"));
}

// --- buttons that did nothing --------------------------------------------------------------

bool ResultShown(const Ref<GameObject>& panel) { return panel && panel->activeInHierarchy(); }

// Next after a replayed earlier level did nothing.
TEST_F(Menus, NextAfterAReplayedLevelLeadsOnToTheLevelAfterIt) {
  eng.store().SetInt(keys::UnlockNight, 4);
  Reach();
  PlayShowroomLevel(keys::kBusModeNight, 1);
  Game_Managar* gm = Game_Managar::Instance.get();
  ASSERT_NE(gm, nullptr);
  ASSERT_TRUE(p.RunUntil([&] { return ResultShown(gm->LevelCompletePenal); }, 400, true));
  p.RunSeconds(3);
  ASSERT_TRUE(p.Press(scenes::names::BusNext));
  ASSERT_TRUE(p.RunUntil(
      [&] { return Game_Managar::Instance && Game_Managar::Instance->levelNo == 2; }, 6));
  EXPECT_EQ(Game_Managar::Instance->Mode, keys::kBusModeNight);
  EXPECT_EQ(Game_Managar::Instance->levelNo, 2);
  EXPECT_EQ(Key(keys::UnlockNight), 4);
}

// The garage's closed modes never opened: nothing wrote their unlock keys. Finishing the
// career's fourth level (the fourth night route) opens the airport mode.
TEST_F(Menus, TheGaragesLocksOpenAsItsLevelsAreCompleted) {
  eng.store().SetInt(keys::UnlockCareer, 3);
  eng.store().SetInt(keys::UnlockNight, 3);
  eng.store().SetInt(keys::AllGameoffer, 1);
  Reach();
  ASSERT_TRUE(p.Press(mn::Garage));
  ASSERT_TRUE(p.Press(gn::Play));
  ASSERT_TRUE(p.Press(gn::SelectBus));
  ASSERT_TRUE(p.Press(gn::Mode(1)));
  EXPECT_TRUE(p.Shown("Buy2ndModeOffer"));  // still closed
  ASSERT_TRUE(p.Press(gn::CloseOf("Buy2ndModeOffer")));
  ASSERT_TRUE(p.Press(gn::Mode(0)));
  ASSERT_TRUE(p.Press(gn::Level(0, 3)));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::BusGameScene); }, 6));
  p.runtime().RunFrame();
  Game_Managar* gm = Game_Managar::Instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->Mode, keys::kBusModeNight);
  EXPECT_EQ(gm->levelNo, 3);
  ASSERT_TRUE(p.RunUntil([&] { return ResultShown(gm->LevelCompletePenal); }, 400, true));
  EXPECT_EQ(Key(keys::UnlockCareer), 4);
  EXPECT_EQ(Key(keys::UnlockNight), 4);

  eng.scenes().LoadScene(scenes::scene_ids::Garage, LoadMode::Single);
  eng.RunFrames(2);
  ASSERT_TRUE(p.Press(gn::Play));
  ASSERT_TRUE(p.Press(gn::SelectBus));
  if (p.Shown("BuyAllModesOfferPenal")) {
    ASSERT_TRUE(p.Press(gn::CloseOf("BuyAllModesOfferPenal")));
  }
  ASSERT_TRUE(p.Press(gn::Mode(1)));
  EXPECT_FALSE(p.Shown("Buy2ndModeOffer"));
  EXPECT_TRUE(p.Shown("LevelsPenal1"));
  // Its first level is the first autumn route.
  ASSERT_TRUE(p.Press(gn::Level(1, 0)));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::BusGameScene); }, 6));
  EXPECT_TRUE(p.Loaded(scenes_names::Autumn));
}

// --- the garage shows the bus the level drives ---------------------------------------------

// A red bus bought and selected in the garage was driven in yellow: the showroom's skin
// repaints every bus in the level, and the garage showed its own paints.
TEST_F(Menus, EveryGarageBusWearsThePaintItIsDrivenInForTheChosenSkin) {
  for (int skin = 0; skin < 4; ++skin) {
    SCOPED_TRACE("skin " + std::to_string(skin));
    TestEngine garage;
    garage.store().SetInt(keys::TruckSkin, skin);
    scenes::RegisterGameScenes(garage.runtime());
    garage.LoadScene(scenes::scene_ids::Garage);
    garage.RunFrame();
    for (int bus = 0; bus < scenes::kBusCount; ++bus) {
      SCOPED_TRACE("bus " + std::to_string(bus));
      TestEngine level;
      RegisterBusScenes(level);
      level.store().SetInt(keys::TruckSkin, skin);
      level.store().SetInt(keys::SelectedBus, bus);
      scene_flow::LoadLevelScenes(level.engine(), scenes_names::Day, scenes_names::BusGameScene);
      level.RunFrame();
      ASSERT_TRUE(Game_Managar::Instance);
      const MeshRenderer* driven = Game_Managar::Instance->PlayerBus->GetComponent<MeshRenderer>();
      GameObject* shown = nullptr;
      garage.engine().ForEachObject([&](GameObject& o) {
        if (o.name() == "GarageBus" + std::to_string(bus)) shown = &o;
      });
      ASSERT_NE(shown, nullptr);
      const MeshRenderer* onShow = shown->GetComponent<MeshRenderer>();
      ASSERT_NE(driven, nullptr);
      ASSERT_NE(onShow, nullptr);
      EXPECT_EQ(onShow->material()->color, driven->material()->color);
      EXPECT_EQ(onShow->material()->texture, driven->material()->texture);
      EXPECT_EQ(onShow->model, driven->model);
    }
  }
}

// --- the showroom's level list -----------------------------------------------------------

class LevelList : public Menus {
 protected:
  void Open() {
    Reach();
    ASSERT_TRUE(p.Press(mn::Play));
    ASSERT_TRUE(p.Press(mn::SelectTruck));
    ASSERT_TRUE(p.Press(mn::Environment));
    ASSERT_TRUE(p.Press(mn::Night));
    window = eng.runtime().Find("LevelScroll");
    ASSERT_NE(window, nullptr);
    pager = window->GetComponent<LevelsScrollSnapRect>();
    content = window->GetComponent<UiScrollView>()->content.get();
  }
  Vec2 Centre() {
    const Rect r = window->GetComponent<UiRect>()->canvasRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // The level buttons wholly inside the window.
  std::vector<int> LevelsInView() {
    const Rect w = window->GetComponent<UiRect>()->canvasRect();
    std::vector<int> in;
    for (int i = 0; i < scenes::kShowroomLevelButtons; ++i) {
      const Rect b = eng.runtime().Find(mn::Level(i))->GetComponent<UiRect>()->canvasRect();
      if (b.x >= w.x - 0.5f && b.x + b.width <= w.x + w.width + 0.5f) in.push_back(i);
    }
    return in;
  }

  GameObject* window = nullptr;
  LevelsScrollSnapRect* pager = nullptr;
  UiRect* content = nullptr;
};

// The scroll view's inertia pulled against the pager's glide: a one-page swipe took 1.9 to
// 3.4 s to settle and overshot the last page by up to 278 units.
TEST_F(LevelList, AOnePageSwipeSettlesWithTheGlideAloneAndNeverOvershoots) {
  Open();
  rt::UiSystem finger(eng.engine(), [this] { eng.RunFrame(); });
  for (int swipe = 0; swipe < pager->pageCount() + 1; ++swipe) {
    SCOPED_TRACE(swipe);
    const int want = std::min(swipe + 1, pager->pageCount() - 1);
    finger.Drag(Centre() + Vec2{120, 0}, Centre() - Vec2{120, 0}, 0.12);  // a quick flick
    EXPECT_EQ(pager->currentPage(), want);
    const float target = pager->pagePositions()[static_cast<size_t>(want)].x;
    // From where the finger left it, the list only closes in on the page: it never runs on
    // past it, nor back away from it.
    const float side = content->anchoredPosition.x > target ? 1.0f : -1.0f;
    float gap = side * (content->anchoredPosition.x - target);
    int frames = 0;
    while (frames < 600 && (pager->lerping() || content->anchoredPosition.x != target)) {
      eng.RunFrame();
      ++frames;
      const float now = side * (content->anchoredPosition.x - target);
      EXPECT_GE(now, -0.5f) << "ran past the page at frame " << frames;
      EXPECT_LE(now, gap + 0.5f) << "moved away from the page at frame " << frames;
      gap = std::min(gap, now);
    }
    EXPECT_LE(frames, 45);  // the glide takes 41 at 60 frames a second
    eng.RunFrames(30);
    EXPECT_EQ(content->anchoredPosition.x, target);  // and it stays there
  }
}

// The first page held one card, so levels 2 and 3 looked missing.
TEST_F(LevelList, EveryPageIsFilledAndTheirCardsTogetherAreEveryLevel) {
  Open();
  std::vector<int> seen;
  for (int page = 0; page < pager->pageCount(); ++page) {
    SCOPED_TRACE(page);
    if (page > 0) {
      ASSERT_TRUE(p.Press(mn::LevelNextPage));
    }
    p.RunSeconds(1.5);
    const std::vector<int> in = LevelsInView();
    EXPECT_GE(in.size(), 3u);
    seen.insert(seen.end(), in.begin(), in.end());
  }
  std::vector<int> all(scenes::kShowroomLevelButtons);
  for (int i = 0; i < scenes::kShowroomLevelButtons; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(seen, all);
}

}  // namespace
}  // namespace bl::test
