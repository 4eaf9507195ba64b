/*
 * Exercises the cargo controller from scene set-up to leaving the scene: level choice, intro,
 * cargo panel, rewards and unlocks, hits, pause and the result buttons. Tests store their inputs
 * first, build the scene, call the controller's methods as buttons and collisions would, and step
 * a simulated clock. Delayed effects are checked just before and just after they fall due, usually
 * at 2.9 s and 3.1 s for a 3 s wait. Set-up results can be read straight after Build, while what
 * the controller does in its start needs one frame. Scene loads also take effect with the next
 * frame.
 */
#include "cargo/game_controller.h"

#include <gtest/gtest.h>

#include "tests/cargo/cargo_scene.h"

namespace bl::test {
namespace {

using GameControllerTest = CargoScene;

// ------------------------------------------------------------------------------------ set-up

TEST_F(GameControllerTest, FirstMissionOnAnEmptyStoreIsAutumnLevelZeroWithTheDayMap) {
  // BuildScene rather than Build, because Build would write the Mode and My_Level keys whose
  // absence is the point here. The check on HasInt shows that set-up falls back to 0 without
  // storing it.
  BuildScene();
  EXPECT_FALSE(eng.store().HasInt(keys::Mode));
  EXPECT_EQ(Game_Controller::instance, gc);
  EXPECT_EQ(gc->LevelNo, 0);
  EXPECT_TRUE(On(levels[0][0]));
  EXPECT_EQ(ActiveLevelCount(), 1);
  EXPECT_EQ(truck->transform().position(), StartPointPosition(0, 0));
  EXPECT_EQ(music->clip.name, "music_autumn");
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(On(SnowParticles));
  EXPECT_EQ(chanceText->text, "7");
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);

  eng.RunFrame();  // second stage
  // Night and the map colour are decided in the controller's start, so they are checked after the
  // first frame, not after the build.
  EXPECT_FALSE(gc->IsNight);
  EXPECT_EQ(mapBg->color, kDayMap);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// One stored mode and level with the look and music expected for it. `mode` also indexes the
// fixture's `levels`.
struct ModeCase {
  int mode, level;
  bool night, snow;
  const char* music;
};

class GameControllerModeTest : public CargoScene, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GameControllerModeTest, SetUpShowsOnlyTheStoredLevelAndPlacesTheTruckOnItsStart) {
  const ModeCase c = GetParam();
  Build(c.mode, c.level);
  eng.RunFrame();
  EXPECT_TRUE(On(levels[c.mode][static_cast<size_t>(c.level)]));
  EXPECT_EQ(ActiveLevelCount(), 1);
  EXPECT_EQ(truck->transform().position(), StartPointPosition(c.mode, c.level));
  const Quat want = Quat::Euler(0, 15.0f * static_cast<float>(c.level), 0);
  // For unit quaternions the dot product is the cosine of half the angle between them, so 1 means
  // the same rotation. Level 3 expects a yaw of 45 degrees.
  EXPECT_NEAR(QuatDot(truck->transform().rotation(), want), 1.0f, 1e-5f);
  EXPECT_EQ(gc->IsNight, c.night);
  EXPECT_EQ(On(SnowParticles), c.snow);
  EXPECT_EQ(mapBg->color, c.night ? kNightMap : kDayMap);
  EXPECT_EQ(music->clip.name, c.music);
}

// None of the rows uses level 0, so a set-up that ignored the stored level and took the default
// could not pass.
INSTANTIATE_TEST_SUITE_P(EveryEnvironment, GameControllerModeTest,
                         ::testing::Values(ModeCase{0, 3, false, false, "music_autumn"},
                                           ModeCase{1, 2, false, true, "music_snow"},
                                           ModeCase{2, 4, true, false, "music_night"},
                                           ModeCase{3, 1, false, false, "music_day"}));

TEST_F(GameControllerTest, AnUnknownModeBuildsNoLevelPlaysNoMusicAndSaysSoOnce) {
  // Mode 7 matches none of the four environments, so there is no start point either and the truck
  // keeps its position at the origin. The condition is logged without counting as an engine error.
  Build(7, 0);
  eng.RunFrame();
  EXPECT_EQ(ActiveLevelCount(), 0);
  EXPECT_EQ(truck->transform().position(), Vec3::Zero());
  EXPECT_FALSE(music->isPlaying());
  EXPECT_TRUE(
      eng.log().Contains("Game_Controller: no music clip for Mode 7 (4 clips); music not started"));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// A stored level the environment lacks plays its level 0 (it used to leave an empty city).
TEST_F(GameControllerTest, AStoredLevelBeyondTheArraysIsLoggedAndLevelZeroIsSetUp) {
  // Level 5 is one past the last index, 4. LevelNo is corrected to 0 as well, so what follows from
  // it, such as the reward, fits the level really shown.
  Build(1, kLevelsPerEnvironment);
  eng.RunFrame();
  EXPECT_EQ(ActiveLevelCount(), 1);
  EXPECT_TRUE(On(levels[1][0]));
  EXPECT_TRUE(On(SnowParticles));
  EXPECT_EQ(truck->transform().position(), StartPointPosition(1, 0));
  EXPECT_EQ(gc->LevelNo, 0);
  EXPECT_TRUE(eng.log().Contains(
      "Game_Controller: no Snow level 5 (5 groups, 5 start points); level 0 set up instead"));
  EXPECT_TRUE(music->isPlaying());
}

TEST_F(GameControllerTest, SetUpMasterVolumeFollowsSoundAndLeavesOtherValuesAlone) {
  for (auto [sound, want] : {std::pair{0, 1.0f}, {1, 0.0f}, {2, 0.5f}}) {
    // 0.5 is neither of the values that set-up writes, so each pass can tell a write from no
    // write. Sound 0 gives 1, Sound 1 gives 0, and Sound 2 leaves 0.5 standing.
    eng.runtime().audio().SetMasterVolume(0.5f);
    eng.store().SetInt(keys::Sound, sound);
    Build();
    EXPECT_FLOAT_EQ(eng.runtime().audio().masterVolume(), want) << "Sound " << sound;
  }
}

TEST_F(GameControllerTest, TheIntroStandsForFourSecondsThenHandsOverToTheDriveCamera) {
  Build();
  eng.RunFrame();
  EXPECT_FALSE(driveCam->enabled());
  EXPECT_TRUE(On(StartAnimCam));
  EXPECT_FALSE(On(AllControlls));
  EXPECT_FALSE(On(HudCanvas));
  EXPECT_TRUE(On(StartInstructionObj));
  EXPECT_TRUE(On(ScreenFade));
  EXPECT_FLOAT_EQ(body->linearDrag, 0.0f);  // the intro does not brake

  // Together with the frame above this stops just short of the 4 s mark; the next 0.2 s cross it.
  eng.RunSeconds(3.9);
  EXPECT_FALSE(driveCam->enabled());
  eng.RunSeconds(0.2);
  EXPECT_TRUE(driveCam->enabled());
  EXPECT_FALSE(On(StartAnimCam));
  EXPECT_TRUE(On(AllControlls));
  EXPECT_TRUE(On(HudCanvas));
  EXPECT_FALSE(On(StartInstructionObj));
}

// ------------------------------------------------------------------------------ cargo panel

TEST_F(GameControllerTest,
       TheCargoPanelOpensThreeSecondsAfterTheLoadingPointAndClosesBackToDriving) {
  Build();
  // The intro's own hand-over at 4 s switches the same cameras and would disturb the checks below
  // if it fell into the 3 s wait.
  eng.RunSeconds(5);  // past the intro
  gc->PlayerOnCargoPoint();
  EXPECT_TRUE(On(SelectCargoItemIns));
  EXPECT_FLOAT_EQ(body->linearDrag, Game_Controller::kStopDrag);
  EXPECT_FALSE(driveCam->enabled());
  EXPECT_TRUE(On(StartAnimCam));
  EXPECT_TRUE(On(CheckPointFade));
  eng.RunSeconds(2.9);
  EXPECT_FALSE(On(CargoPenal));
  eng.RunSeconds(0.2);
  EXPECT_TRUE(On(CargoPenal));
  EXPECT_FALSE(On(SelectCargoItemIns));

  // Cargo 5 belongs to the tanker, trailer index 1. The choice leaves the panel open;
  // SelectCargoButton closes it and starts the 3 s way back to driving.
  gc->ActiveCargo(5);
  EXPECT_TRUE(On(tailers[1]));
  EXPECT_EQ(click->playCount(), 1);

  gc->SelectCargoButton();
  EXPECT_EQ(click->playCount(), 2);
  EXPECT_FALSE(On(CargoPenal));
  EXPECT_TRUE(On(AfterCargoIns));
  eng.RunSeconds(3.1);
  EXPECT_FLOAT_EQ(body->linearDrag, Game_Controller::kDriveDrag);
  EXPECT_TRUE(driveCam->enabled());
  EXPECT_FALSE(On(StartAnimCam));
  EXPECT_TRUE(On(AllControlls));
  EXPECT_FALSE(On(AfterCargoIns));
}

// --------------------------------------------------------------------------------- outcome

TEST_F(GameControllerTest, TheRewardTableIsPaidAtOnceAndShownAsPlainNumbers) {
  // Each total is reward plus bonus. For level 2 that is 230 * 3 = 690 and 10 * 2 + 89 = 109,
  // together 799.
  const int totals[kLevelsPerEnvironment] = {319, 559, 799, 1039, 1279};
  for (int level = 0; level < kLevelsPerEnvironment; ++level) {
    // Rebuilding the scene does not clear the store, so the balance is reset for each level;
    // otherwise the earlier rewards would add up.
    eng.store().SetInt(keys::TotalCoins, 1000);
    Build(0, level);
    gc->CalculateScore();
    EXPECT_EQ(gc->RewardText->text, std::to_string(230 * (level + 1)));
    EXPECT_EQ(gc->BonusText->text, std::to_string(10 * level + 89));
    EXPECT_EQ(gc->TotalText->text, std::to_string(totals[level]));
    EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 1000 + totals[level]);
  }
}

TEST_F(GameControllerTest, AHugeBalanceSaturatesInsteadOfWrappingNegative) {
  // Level 4 pays 1279 but the balance is 647 below the largest int. A plain sum would exceed the
  // range by 632, so the result has to stop at 2147483647.
  eng.store().SetInt(keys::TotalCoins, 2147483000);
  Build(0, 4);
  gc->CalculateScore();
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 2147483647);
}

// `before` and `after` are the values stored under `key` around completing `level` in `mode`.
struct UnlockCase {
  int mode, level, before, after;
  std::string_view key;
};

class GameControllerUnlockTest : public CargoScene,
                                 public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(GameControllerUnlockTest, CompletingPaysFirstThenShowsThePanelAndUnlocksThreeSecondsLater) {
  const UnlockCase c = GetParam();
  // Build writes just Mode and My_Level, so this unlock value is still in place when the mission
  // ends.
  eng.store().SetInt(c.key, c.before);
  Build(c.mode, c.level);
  eng.RunSeconds(5);
  gc->CallMissionComplete();
  const int total = 230 * (c.level + 1) + 10 * c.level + 89;
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), total);
  EXPECT_TRUE(On(CompleteNotice));
  EXPECT_FLOAT_EQ(body->linearDrag, Game_Controller::kStopDrag);
  EXPECT_FALSE(driveCam->enabled());
  // The coins are already paid, yet panel and unlock are still pending. Leaving the scene within
  // this wait would keep the reward without the unlock.
  eng.RunSeconds(2.9);
  EXPECT_FALSE(On(CompletePanel));
  EXPECT_EQ(eng.store().GetInt(c.key), c.before);
  eng.RunSeconds(0.2);
  EXPECT_TRUE(On(CompletePanel));
  EXPECT_FALSE(On(CompleteNotice));
  EXPECT_EQ(eng.store().GetInt(c.key), c.after);
}

// Finishing level n offers n + 1. Level 2 raises 2 to 3, and level 1 offers 2, which does not
// lower a stored 3. Level 4 offers 5, which replaces a stored 3 but not a stored 4.
INSTANTIATE_TEST_SUITE_P(
    UnlockRule, GameControllerUnlockTest,
    ::testing::Values(UnlockCase{1, 2, 2, 3, keys::UnlockSnow},     // 799 coins, 2 -> 3
                      UnlockCase{0, 4, 4, 4, keys::UnlockAutumn},   // stored value above 3
                      UnlockCase{3, 1, 3, 3, keys::UnlockDay},      // replaying an old level
                      UnlockCase{2, 4, 3, 5, keys::UnlockNight}));  // value 3 still moves on

TEST_F(GameControllerTest, CompletingInAnUnknownModeStillPaysButUnlocksNothing) {
  Build(5, 0);
  gc->CallMissionComplete();
  eng.RunSeconds(3.1);
  // The reward depends on the level, not on the mode: 230 + 89 = 319 for level 0.
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 319);
  EXPECT_TRUE(On(CompletePanel));
  for (auto key : {keys::UnlockAutumn, keys::UnlockSnow, keys::UnlockNight, keys::UnlockDay})
    EXPECT_FALSE(eng.store().HasInt(key)) << key;
}

// ------------------------------------------------------------------------------------ hits

TEST_F(GameControllerTest, AHitCostsAChanceRestartsTheCounterAnimationAndBuzzes) {
  Build();
  eng.RunFrame();
  // The animator's default state may have played by now, so the test compares with this count
  // instead of a fixed number.
  const int pulses = chanceAnim->playCount("ChancePulse");
  gc->GetHit();
  EXPECT_EQ(gc->chances(), 6);
  EXPECT_EQ(chanceText->text, "6");
  EXPECT_EQ(chanceAnim->playCount("ChancePulse"), pulses + 1);
  EXPECT_TRUE(On(CollidFade));
  EXPECT_EQ(buzzer->playCount(), 1);
  EXPECT_FALSE(gc->canHit());
}

class GameControllerHitGuardTest : public CargoScene,
                                   public ::testing::WithParamInterface<std::pair<double, bool>> {};

// The guard runs for 4 s after a hit that leaves chances. At 3.9 s the second hit is ignored and 6
// remain; at 4.1 s it counts and 5 remain.
TEST_P(GameControllerHitGuardTest, ASecondHitCountsOnlyFourSecondsAfterASurvivedOne) {
  const auto [after, counts] = GetParam();
  Build();
  eng.RunFrame();
  gc->GetHit();
  eng.RunSeconds(after);
  // The first hit switched the fade on. Clearing it makes the later check speak for the second hit
  // alone.
  CollidFade->SetActive(false);
  gc->GetHit();
  EXPECT_EQ(gc->chances(), counts ? 5 : 6);
  EXPECT_EQ(On(CollidFade), counts);
  EXPECT_EQ(buzzer->playCount(), counts ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Guard, GameControllerHitGuardTest,
                         ::testing::Values(std::pair{3.9, false}, std::pair{4.1, true}));

TEST_F(GameControllerTest, TheSeventhCountedHitFailsWithTheNoticeAndThePanelThreeSecondsLater) {
  Build();
  eng.RunSeconds(5);
  // Waiting 4.1 s after each hit lets the 4 s guard expire, so all six count and bring the chances
  // from 7 to 1.
  for (int i = 0; i < 6; ++i) {
    gc->GetHit();
    eng.RunSeconds(4.1);
  }
  EXPECT_EQ(gc->chances(), 1);
  EXPECT_EQ(chanceText->text, "1");
  EXPECT_FALSE(On(FailNotice));

  gc->GetHit();
  EXPECT_EQ(chanceText->text, "1");  // the display never shows 0
  EXPECT_TRUE(On(FailNotice));
  EXPECT_TRUE(gc->canHit());  // the failing hit starts no guard
  // Six surviving hits and the failing one each buzz once.
  EXPECT_EQ(buzzer->playCount(), 7);
  EXPECT_FLOAT_EQ(body->linearDrag, Game_Controller::kStopDrag);
  eng.RunSeconds(2.9);
  EXPECT_FALSE(On(FailPanel));
  eng.RunSeconds(0.2);
  EXPECT_TRUE(On(FailPanel));
  EXPECT_FALSE(On(FailNotice));

  // The outcome is final: a later hit fails nothing again and a later finish wins nothing.
  gc->GetHit();
  EXPECT_FALSE(On(FailNotice));
  EXPECT_EQ(buzzer->playCount(), 7);
  // Comparing the balance before and after shows that a finish after the failure pays nothing,
  // even once the 3 s wait is over.
  const int coins = eng.store().GetInt(keys::TotalCoins);
  gc->CallMissionComplete();
  eng.RunSeconds(3.5);
  EXPECT_FALSE(On(CompleteNotice));
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), coins);
  EXPECT_EQ(gc->chances(), 1);
}

TEST_F(GameControllerTest, ABumpFadesAndBuzzesButCostsNoChance) {
  Build();
  // TrafficCollision shares the fade and the buzzer with GetHit but leaves the chances alone and
  // starts no guard, so a real hit can follow at once.
  gc->TrafficCollision();
  EXPECT_TRUE(On(CollidFade));
  EXPECT_EQ(buzzer->playCount(), 1);
  EXPECT_EQ(gc->chances(), 7);
  EXPECT_TRUE(gc->canHit());
}

TEST_F(GameControllerTest, WithoutTheSoundObjectsEverythingWorksInSilence) {
  // Set before Build, which decides there whether the click and buzzer objects exist. Their Refs
  // stay empty, so success is read from the error count and the loaded scene.
  withSounds = false;
  Build();
  eng.RunFrame();
  gc->GetHit();
  gc->TrafficCollision();
  gc->SelectCargoButton();
  gc->NextBtn();
  eng.RunFrame();
  EXPECT_EQ(eng.ErrorCount(), 0u);
  EXPECT_EQ(eng.scenes().loadedSceneNames(), std::vector<std::string>{"Menu_Scene"});
}

// ---------------------------------------------------------------------------- pause panel

TEST_F(GameControllerTest, PauseSlowsTimeAndSoundAlmostToAStandstillAndResumeRestoresThem) {
  Build();
  eng.RunSeconds(5);
  gc->Pause();
  // The scale is tiny but not zero, so scaled time still creeps forward during a pause.
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 0.00001f);
  EXPECT_FLOAT_EQ(eng.runtime().audio().masterVolume(), 0.00001f);
  EXPECT_FALSE(On(AllControlls));
  EXPECT_FALSE(On(HudCanvas));
  EXPECT_TRUE(On(PausePanel));
  gc->Resume();
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(eng.runtime().audio().masterVolume(), 1.0f);
  EXPECT_TRUE(On(AllControlls));
  EXPECT_TRUE(On(HudCanvas));
  EXPECT_FALSE(On(PausePanel));
}

TEST_F(GameControllerTest, APauseHoldsAThreeSecondWaitUntilResume) {
  Build();
  eng.RunSeconds(5);
  gc->PlayerOnCargoPoint();
  eng.RunSeconds(1);
  gc->Pause();
  // At a scale of 0.00001 these 60 s add 0.0006 s to the wait. With 1 s before the pause and 1.9 s
  // after it, the wait stands near 2.9 s, and the last 0.2 s complete it.
  eng.RunSeconds(60);
  EXPECT_FALSE(On(CargoPenal));
  gc->Resume();
  eng.RunSeconds(1.9);
  EXPECT_FALSE(On(CargoPenal));
  eng.RunSeconds(0.2);
  EXPECT_TRUE(On(CargoPenal));
}

// The button number passed to SelectController and the scheme that must be current afterwards.
struct ControllerCase {
  int ct;
  ControlScheme want;
};

class GameControllerSchemeTest : public CargoScene,
                                 public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(GameControllerSchemeTest, SelectControllerUsesThisFlowsNumberingAndAlwaysResumes) {
  const ControllerCase c = GetParam();
  eng.store().SetInt(keys::Sound, keys::kSoundMuted);
  Build();
  // Leaves the steering wheel selected, whatever was current before. Button 3 must keep it.
  eng.runtime().vehicles().SelectControlScheme(ControlScheme::Tilt);
  eng.runtime().vehicles().SelectControlScheme(ControlScheme::SteeringWheel);
  const int changes = eng.runtime().vehicles().schemeChangeCount();
  gc->Pause();
  gc->SelectController(c.ct);
  EXPECT_EQ(eng.runtime().vehicles().controlScheme(), c.want);
  // The bracket adds 1 for the buttons 0 to 2 and 0 for others. Button 0 selects the scheme
  // already in use, and the count still rises by one.
  EXPECT_EQ(eng.runtime().vehicles().schemeChangeCount(), changes + (c.ct >= 0 && c.ct <= 2));
  EXPECT_FALSE(On(PausePanel));
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);
  // Resuming derives the volume from the stored Sound value and does not simply return to 1.
  EXPECT_FLOAT_EQ(eng.runtime().audio().masterVolume(), 0.0f);  // "Sound" 1 is muted
  EXPECT_EQ(eng.store().GetInt(keys::ControlIndex), 0);         // the choice is not stored
}

INSTANTIATE_TEST_SUITE_P(Buttons, GameControllerSchemeTest,
                         ::testing::Values(ControllerCase{0, ControlScheme::SteeringWheel},
                                           ControllerCase{1, ControlScheme::TouchButtons},
                                           ControllerCase{2, ControlScheme::Tilt},
                                           ControllerCase{3, ControlScheme::SteeringWheel}));

// --------------------------------------------------------------------------------- leaving

TEST_F(GameControllerTest, NextSetsTheModesPanelFlagAndLoadsTheMenuAtFullSpeed) {
  Build();
  // Leaving from the pause panel is the interesting case: without the reset, the menu would run at
  // the paused time scale.
  gc->Pause();
  gc->NextBtn();
  EXPECT_EQ(eng.store().GetInt(keys::IsNextBtnClick), 1);
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);
  EXPECT_EQ(click->playCount(), 1);
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), std::vector<std::string>{"Menu_Scene"});
}

TEST_F(GameControllerTest, HomeLoadsTheMenuWithoutTheModesPanelFlag) {
  Build();
  gc->Pause();
  gc->HomeBtn();
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), std::vector<std::string>{"Menu_Scene"});
  // Tests for the key's absence, since reading a missing key as an int would look the same as a
  // stored 0.
  EXPECT_FALSE(eng.store().HasInt(keys::IsNextBtnClick));
}

// A stored Mode and the name of the environment scene that a replay has to load for it.
struct ReplayCase {
  int mode;
  const char* environment;
};

class GameControllerReplayTest : public CargoScene,
                                 public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(GameControllerReplayTest, ReplayLoadsTheCargoEnvironmentAloneThenAddsGameScene) {
  const ReplayCase c = GetParam();
  Build(c.mode, 0);
  gc->Pause();
  gc->ReplayBtn();
  EXPECT_FLOAT_EQ(eng.time().timeScale(), 1.0f);
  EXPECT_EQ(click->playCount(), 1);
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(),
            (std::vector<std::string>{c.environment, "GameScene"}));
  // Loading GameScene ran Populate again, so `gc` was refilled and has to match the instance the
  // new controller registered.
  EXPECT_EQ(Game_Controller::instance, gc);  // the fresh controller of the added scene
}

INSTANTIATE_TEST_SUITE_P(CargoNumbering, GameControllerReplayTest,
                         ::testing::Values(ReplayCase{0, "Autumn 1"}, ReplayCase{1, "Snow 1"},
                                           ReplayCase{2, "Night 1"}, ReplayCase{3, "Day 1"}));

TEST_F(GameControllerTest, ReplayInAnUnknownModeLoadsNothing) {
  Build(4, 0);
  gc->ReplayBtn();
  // Checked before the frame, because a requested load would be carried out there and no longer be
  // pending.
  EXPECT_FALSE(eng.scenes().loadPending());
  eng.RunFrame();
  EXPECT_EQ(eng.scenes().loadedSceneNames(), std::vector<std::string>{"GameScene"});
}

}  // namespace
}  // namespace bl::test
