// Every flow reached from the first screen by pressing controls only: the garage and back to the
// showroom, the parking levels, the cargo missions, settings, share, link, sound, exit, and each
// panel's back button.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "platform/os.h"
#include "scenes/garage_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/startup_scenes.h"
#include "tests/scenes/flow_fixture.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

namespace mn = scenes::menu_names;
namespace mo = scenes::menu_objects;
namespace gn = scenes::garage_names;

class FromFirstScreen : public ::testing::Test {
 protected:
  FromFirstScreen() { p.ReachShowroom(); }
  TestEngine eng;
  Player p{eng.runtime()};
};

TEST_F(FromFirstScreen, TheGarageOpensFromTheShowroomAndItsLevelStartLeadsIntoThatLevel) {
  ASSERT_TRUE(p.Press(mn::Garage));
  ASSERT_TRUE(p.Loaded(scenes::scene_ids::Garage));
  EXPECT_FALSE(p.Loaded(scenes_names::MenuScene));
  // A first garage start shows the whole-game offer; its own button closes it.
  ASSERT_TRUE(p.Shown("BuyAllGameOfferPenal"));
  ASSERT_TRUE(p.Press(gn::CloseOf("BuyAllGameOfferPenal")));
  EXPECT_FALSE(p.Shown("BuyAllGameOfferPenal"));

  // Garage: step to bus 1 (for sale, at its price), back round to bus 0 and confirm it.
  ASSERT_TRUE(p.Press(gn::Play));
  EXPECT_TRUE(p.Shown("GaragePenal"));
  ASSERT_TRUE(p.Press(gn::NextBus));
  EXPECT_TRUE(p.Shown("GarageBus1"));
  EXPECT_TRUE(p.Shown(gn::BuyBus));
  EXPECT_FALSE(p.Shown(gn::SelectBus));
  ASSERT_NE(eng.runtime().Find("BusPriceText"), nullptr);
  EXPECT_EQ(eng.runtime().Find("BusPriceText")->GetComponent<UiText>()->text,
            std::to_string(scenes::kGarageBusPrices[1]));
  EXPECT_FALSE(p.Press(gn::SelectBus));  // hidden while the bus is not owned
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.Press(gn::NextBus));
  EXPECT_TRUE(p.Shown("GarageBus0"));
  ASSERT_TRUE(p.Press(gn::CloseOf("BuyAllBusesOfferPenal")));
  ASSERT_TRUE(p.Press(gn::SelectBus));
  EXPECT_EQ(eng.store().GetInt(keys::SelectedBus), 0);

  // Modes: mode 1 is closed on a first run (its offer shows), mode 0 opens its level panel.
  EXPECT_TRUE(p.Shown("ModesPenal"));
  ASSERT_TRUE(p.Press(gn::Mode(1)));
  EXPECT_TRUE(p.Shown("Buy2ndModeOffer"));
  ASSERT_TRUE(p.Press(gn::CloseOf("Buy2ndModeOffer")));
  ASSERT_TRUE(p.Press(gn::Mode(0)));
  EXPECT_TRUE(p.Shown("LevelsPenal0"));
  EXPECT_EQ(eng.store().GetInt(keys::Mode), 0);
  EXPECT_FALSE(p.Press(gn::Level(0, 1)));  // locked
  ASSERT_TRUE(p.Press(gn::Level(0, 0)));
  EXPECT_TRUE(p.Shown("LoadingPenal"));
  // The career family's first level is the first night route (it used to lead back to the
  // showroom, which asked for the level again).
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::BusGameScene); }, 6));
  EXPECT_TRUE(p.Loaded(scenes_names::Night));
  EXPECT_FALSE(p.Loaded(scenes::scene_ids::Garage));
  p.runtime().RunFrame();
  ASSERT_TRUE(Game_Managar::Instance);
  EXPECT_EQ(Game_Managar::Instance->Mode, keys::kBusModeNight);
  EXPECT_EQ(Game_Managar::Instance->levelNo, 0);
}

TEST_F(FromFirstScreen, TheGaragesOwnShowroomButtonAndItsBackButtonsLeadBack) {
  ASSERT_TRUE(p.Press(mn::Garage));
  ASSERT_TRUE(p.Press(gn::CloseOf("BuyAllGameOfferPenal")));
  ASSERT_TRUE(p.Press(gn::Play));
  ASSERT_TRUE(p.Press(gn::GarageBack));
  EXPECT_TRUE(p.Shown("MainPenal"));
  ASSERT_TRUE(p.Press(gn::Play));
  ASSERT_TRUE(p.Press(gn::SelectBus));
  ASSERT_TRUE(p.Press(gn::Mode(3)));
  ASSERT_TRUE(p.Press(gn::LevelsBack(3)));
  EXPECT_TRUE(p.Shown("ModesPenal"));
  ASSERT_TRUE(p.Press(gn::ModesBack));
  EXPECT_TRUE(p.Shown("GaragePenal"));
  ASSERT_TRUE(p.Press(gn::GarageBack));
  ASSERT_TRUE(p.Press(gn::Showroom));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::MenuScene); }, 6));
}

TEST_F(FromFirstScreen, AParkingLevelIsReachedThroughTheModesPanel) {
  ASSERT_TRUE(p.Press(mn::Play));
  ASSERT_TRUE(p.Press(mn::SelectTruck));
  ASSERT_TRUE(p.Press(mn::ParkingMode));
  EXPECT_TRUE(p.Shown(mo::ParkingPanel));
  EXPECT_FALSE(p.Shown(mo::ModesPanel));
  ASSERT_TRUE(p.Press(mn::ParkingLevel(2)));
  EXPECT_TRUE(p.Shown(mo::Loading));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::BusGameScene); }, 3));
  EXPECT_TRUE(p.Loaded(scenes_names::Day));
  EXPECT_EQ(eng.store().GetInt(keys::Mode), keys::kBusModeParking);
  Game_Managar* gm = Game_Managar::Instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(gm->IsParkingMode);
  EXPECT_EQ(gm->levelNo, 2);
}

TEST_F(FromFirstScreen, ACargoMissionIsReachedThroughTheModesPanelUpToItsUnlockedLevel) {
  ASSERT_TRUE(p.Press(mn::Play));
  ASSERT_TRUE(p.Press(mn::SelectTruck));
  ASSERT_TRUE(p.Press(mn::CargoMode));
  EXPECT_TRUE(p.Shown(mo::CargoPanel));
  ASSERT_TRUE(p.Press(mn::CargoEnvironment(keys::kCargoModeNight)));
  EXPECT_FALSE(p.Press(mn::CargoLevel(1)));  // not unlocked on a first run
  ASSERT_TRUE(p.Press(mn::CargoLevel(0)));
  EXPECT_TRUE(p.Shown(mo::Loading));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::GameScene); }, 3));
  EXPECT_TRUE(p.Loaded(scenes_names::Night));
  EXPECT_TRUE(p.Loaded(scenes::scene_ids::CargoStart));
  EXPECT_EQ(eng.store().GetInt(keys::Mode), keys::kCargoModeNight);
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 0);
  Game_Controller* gc = Game_Controller::instance.get();
  ASSERT_NE(gc, nullptr);
  EXPECT_TRUE(gc->IsNight);
  EXPECT_TRUE(gc->NightLevels[0]->activeSelf());
}

TEST_F(FromFirstScreen, ACargoLevelOpensOnceItsEnvironmentIsUnlockedThatFar) {
  eng.store().SetInt(keys::UnlockDay, 2);
  ASSERT_TRUE(p.Press(mn::Play));
  ASSERT_TRUE(p.Press(mn::SelectTruck));
  ASSERT_TRUE(p.Press(mn::CargoMode));
  ASSERT_TRUE(p.Press(mn::CargoEnvironment(keys::kCargoModeDay)));
  EXPECT_FALSE(p.Press(mn::CargoLevel(3)));
  ASSERT_TRUE(p.Press(mn::CargoLevel(2)));
  ASSERT_TRUE(p.RunUntil([&] { return p.Loaded(scenes_names::GameScene); }, 3));
  EXPECT_TRUE(p.Loaded(scenes_names::Day));
  EXPECT_EQ(Game_Controller::instance->LevelNo, 2);
}

TEST_F(FromFirstScreen, SettingsShareLinkSoundAndExitAnswerFromTheMainPanel) {
  Adverts& ads = eng.adverts();
  ASSERT_TRUE(p.Press(mn::Settings));
  EXPECT_TRUE(p.Shown(mo::SettingsPanel));
  EXPECT_TRUE(ads.bottomLeftBannerVisible());
  ASSERT_TRUE(p.Press(mn::SettingsTilt));
  EXPECT_EQ(eng.store().GetInt(keys::ControlIndex), keys::kControlTilt);
  EXPECT_EQ(eng.engine().vehicles().controlScheme(), ControlScheme::Tilt);
  ASSERT_TRUE(p.Press(mn::SettingsHigh));
  EXPECT_EQ(eng.engine().graphics().qualityLevel(), 2);
  ASSERT_TRUE(p.Press(mn::SettingsClose));  // not saved: the stored quality comes back
  EXPECT_FALSE(p.Shown(mo::SettingsPanel));
  EXPECT_EQ(eng.engine().graphics().qualityLevel(), 0);
  EXPECT_TRUE(ads.topBannerVisible());
  EXPECT_FALSE(ads.bottomLeftBannerVisible());
  ASSERT_TRUE(p.Press(mn::Settings));
  ASSERT_TRUE(p.Press(mn::SettingsMedium));
  ASSERT_TRUE(p.Press(mn::SettingsSave));
  EXPECT_EQ(eng.store().GetInt(keys::QualityIndex), 1);
  EXPECT_FALSE(p.Shown(mo::SettingsPanel));

  ASSERT_TRUE(p.Press(mn::Share));
  ASSERT_EQ(eng.recordedOs().shares().size(), 1u);
  EXPECT_TRUE(eng.recordedOs().shares()[0].useChooser);
  EXPECT_EQ(eng.recordedOs().shares()[0].chooserTitle, "Share Via");
  ASSERT_TRUE(p.Press(mn::SocialShare));
  ASSERT_EQ(eng.recordedOs().shares().size(), 2u);
  EXPECT_FALSE(eng.recordedOs().shares()[1].useChooser);
  EXPECT_EQ(*eng.recordedOs().shares()[1].Extra(intent::EXTRA_TEXT), BL_STORE_URL);
  ASSERT_TRUE(p.Press(mn::Link));
  ASSERT_EQ(eng.recordedOs().openedUrls().size(), 1u);
  EXPECT_EQ(eng.recordedOs().openedUrls()[0].rfind("https://", 0), 0u);

  ASSERT_TRUE(p.Press(mn::SoundOff));
  EXPECT_EQ(eng.store().GetInt(keys::Sound), keys::kSoundMuted);
  EXPECT_EQ(eng.engine().audio().masterVolume(), 0);
  ASSERT_TRUE(p.Press(mn::SoundOn));
  EXPECT_EQ(eng.store().GetInt(keys::Sound), keys::kSoundOn);
  EXPECT_EQ(eng.engine().audio().masterVolume(), 1);

  ASSERT_TRUE(p.Press(mn::Exit));
  EXPECT_TRUE(p.Shown(mo::ExitPanel));
  ASSERT_TRUE(p.Press(mn::ExitNo));
  EXPECT_FALSE(p.Shown(mo::ExitPanel));
  EXPECT_FALSE(eng.os().quitRequested());
  ASSERT_TRUE(p.Press(mn::Exit));
  ASSERT_TRUE(p.Press(mn::ExitYes));
  EXPECT_TRUE(eng.os().quitRequested());
}

TEST_F(FromFirstScreen, EveryShowroomPanelHasABackButtonToTheOneBefore) {
  struct Step {
    std::string_view forward, back, panelBefore, panelAfter;
  };
  // Each row: from panelBefore press forward (to panelAfter), then back, then forward again.
  const Step steps[] = {
      {mn::Play, mn::TruckBack, mo::MainPanel, mo::TruckPanel},
      {mn::SelectTruck, mn::ModesBack, mo::TruckPanel, mo::ModesPanel},
      {mn::Environment, mn::EnvironmentBack, mo::ModesPanel, mo::EnvironmentPanel},
      {mn::Day, mn::LevelBack, mo::EnvironmentPanel, mo::LevelPanel},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.forward));
    ASSERT_TRUE(p.Press(s.forward));
    EXPECT_TRUE(p.Shown(s.panelAfter));
    EXPECT_FALSE(p.Shown(s.panelBefore));
    ASSERT_TRUE(p.Press(s.back));
    EXPECT_TRUE(p.Shown(s.panelBefore));
    EXPECT_FALSE(p.Shown(s.panelAfter));
    ASSERT_TRUE(p.Press(s.forward));
  }
  // The two entries added to the modes panel go back to it as well.
  ASSERT_TRUE(p.Press(mn::LevelBack));
  ASSERT_TRUE(p.Press(mn::EnvironmentBack));
  for (auto [open, back, panel] : {std::tuple{mn::ParkingMode, mn::ParkingBack, mo::ParkingPanel},
                                   std::tuple{mn::CargoMode, mn::CargoBack, mo::CargoPanel}}) {
    ASSERT_TRUE(p.Press(open));
    EXPECT_TRUE(p.Shown(panel));
    ASSERT_TRUE(p.Press(back));
    EXPECT_FALSE(p.Shown(panel));
    EXPECT_TRUE(p.Shown(mo::ModesPanel));
  }
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

// Controls are pressed by name, so two buttons of one scene must never share a name.
TEST(SceneButtons, EveryButtonOfTheMenusAndTheCargoSceneHasItsOwnName) {
  for (std::string_view scene :
       {scenes_names::MenuScene, scenes::scene_ids::Garage, scenes_names::GameScene}) {
    SCOPED_TRACE(std::string(scene));
    TestEngine eng;
    scenes::RegisterGameScenes(eng.runtime());
    eng.LoadScene(scene);
    std::map<std::string, int> seen;
    eng.engine().ForEachObject([&](GameObject& o) {
      if (o.GetComponent<UiButton>()) ++seen[o.name()];
    });
    EXPECT_GT(seen.size(), 20u);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  }
}

}  // namespace
}  // namespace bl::test
