// Chances, level failure and completion, the reward, and the steps that lead on from the
// result panels, with the adverts each of them asks for.
#include <climits>
#include <string>
#include <vector>

#include "tests/levels/game_managar_fixture.h"

namespace bl::test {
namespace {

using A = AdvertCall;

class OutcomeTest : public LevelSceneTest {
 protected:
  // Brings the manager to a level that is ready to play. The store is written first because the
  // set-up reads mode and level from it, and any other key a test needs must be written before
  // this call too.
  void Start(int mode, int level) {
    eng.store().SetInt(keys::Mode, mode);
    eng.store().SetInt(keys::MyLevel, level);
    Build();
    eng.RunFrame();
    // The set-up hides the banners itself; clearing the record leaves just the calls that the test
    // causes.
    eng.adverts().ClearCalls();
  }
  const std::vector<AdvertCall>& Ads() { return eng.adverts().calls(); }
  // The expected result of a level load: the environment first, then the shared bus scene, and no
  // trace of the level scene that was left.
  std::vector<std::string> EnvironmentWithLevel(std::string_view env) {
    return {std::string(env), std::string(scenes_names::BusGameScene)};
  }
};

// --------------------------------------------------------------------------------- chances

TEST_F(OutcomeTest, TenHitsCountTheChancesDownAndTheTenthFailsTheLevel) {
  Start(0, 0);
  // Hit 1 shows 9 and hit 9 shows 1, so the level is still being played when the last chance is on
  // screen.
  for (int hit = 1; hit <= 9; ++hit) {
    redFade->SetActive(false);  // the scene's flash hides itself after its effect
    gm->CheckChances();
    EXPECT_TRUE(redFade->activeSelf());
    EXPECT_EQ(chanceText->text, std::to_string(10 - hit));
  }
  EXPECT_FALSE(failPanel->activeSelf());
  EXPECT_TRUE(Ads().empty());

  redFade->SetActive(false);
  gm->CheckChances();
  EXPECT_TRUE(redFade->activeSelf());
  EXPECT_TRUE(failPanel->activeSelf());
  // The failing hit leaves the number at 1 instead of showing 0.
  EXPECT_EQ(chanceText->text, "1");
  EXPECT_EQ(gm->chances(), 1);
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));

  // Every later hit fails the level again.
  gm->CheckChances();
  EXPECT_EQ(gm->chances(), 1);
  // Each failure hides two kinds of banner at once, so two failures make four calls. No time
  // passes here, so the delayed advert step adds none.
  EXPECT_EQ(Ads().size(), 4u);
}

TEST_F(OutcomeTest, AFailedLevelShowsItsPanelThenTheAdvertStepASecondLater) {
  Start(0, 0);
  gm->LevelFailed();
  EXPECT_FALSE(controls->activeSelf());
  EXPECT_TRUE(failPanel->activeSelf());
  EXPECT_TRUE(advertCover->activeSelf());
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));
  EXPECT_TRUE(vehicles[0]->engineOn());  // the bus is not stopped
  EXPECT_TRUE(music->gameObject().activeSelf());

  // 0.9 s and then 1.1 s bracket the one second wait between the panel and the advert step.
  eng.RunSeconds(0.9);
  EXPECT_TRUE(advertCover->activeSelf());
  eng.RunSeconds(0.2);
  EXPECT_FALSE(advertCover->activeSelf());
  // The record was not cleared, so the first two calls are those of the failure itself and the
  // last three belong to the delayed step.
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner, A::HideAllBanners,
                          A::ShowRectBannerBottomLeft, A::ShowInterstitial}));
}

// ------------------------------------------------------------------------------ completion

TEST_F(OutcomeTest, CompletingTheFirstNightLevelUnlocksPaysAndLeadsToTheNextLevel) {
  Start(0, 0);
  gm->LevelComplete();
  EXPECT_EQ(eng.store().GetInt(keys::UnlockNight), 1);
  EXPECT_FALSE(controls->activeSelf());
  EXPECT_TRUE(completePanel->activeSelf());
  EXPECT_FALSE(vehicles[0]->engineOn());
  EXPECT_FALSE(music->gameObject().activeSelf());
  EXPECT_TRUE(advertCover->activeSelf());
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));

  eng.RunSeconds(1.1);
  EXPECT_FALSE(advertCover->activeSelf());
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner, A::HideAllBanners,
                          A::ShowRectBannerBottomLeft, A::ShowInterstitial}));
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 0);

  // Now 1.9 s after the finish: the advert step is over but the reward has not been paid.
  eng.RunSeconds(0.8);
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 0);
  // Stops on the very frame that pays. The reward text holds the final 230 for that frame alone,
  // before the count-up rewrites it, so a fixed wait could miss it.
  for (int frame = 0; frame < 12 && eng.store().GetInt(keys::TotalCoins) == 0; ++frame)
    eng.RunFrame();  // two seconds after the finish
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 319);
  EXPECT_EQ(rewardText->text, "230");
  EXPECT_EQ(bonusText->text, "89");
  EXPECT_EQ(totalText->text, "319");
  EXPECT_TRUE(rewardCount->enabled());
  eng.RunFrame();
  // The count-up begins near its goal: one frame after the payment it stands at 180, which is 50
  // short of 230.
  EXPECT_EQ(rewardText->text, "180");  // counting up to 230

  eng.adverts().ClearCalls();
  gm->Continue();
  EXPECT_EQ(buttonClick->lastOneShot(), levelClip);
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 1);
  EXPECT_EQ(eng.store().GetInt(keys::IsNextBtnClick), 1);
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));
  eng.RunFrame();
  EXPECT_TRUE(loading->activeSelf());
  // Together with the frame above this is still short of the two second wait, so the old scene
  // must be there; the next 0.3 s carries it past.
  eng.RunSeconds(1.8);
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.3);
  EXPECT_EQ(Loaded(), EnvironmentWithLevel(scenes_names::Night));
  EXPECT_FALSE(Game_Managar::Instance);  // the old level went with its scene
  EXPECT_EQ(Ads().size(), 2u);           // next level asks for no advert of its own
}

TEST_F(OutcomeTest, CompletingLevelFiveWithSixUnlockedKeepsSixAndLeadsToLevelSix) {
  // Finishing level 5 opens level 6, which is already open here, so the stored value has to stay
  // the same.
  eng.store().SetInt(keys::UnlockNight, 6);
  Start(0, 5);
  gm->LevelComplete();
  EXPECT_EQ(eng.store().GetInt(keys::UnlockNight), 6);
  eng.RunSeconds(2.1);
  gm->Continue();
  // Level 6 is the last index of the seven levels, so this is the furthest step that still leads
  // to another level.
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 6);
  eng.RunSeconds(2.2);
  EXPECT_EQ(Loaded(), EnvironmentWithLevel(scenes_names::Night));
}

TEST_F(OutcomeTest, CompletingTheLastLevelGoesHomeASecondLaterAndTheMenuLoadsFourSecondsAfter) {
  eng.store().SetInt(keys::UnlockDay, 6);
  Start(3, 6);
  gm->LevelComplete();
  EXPECT_EQ(eng.store().GetInt(keys::UnlockDay), 6);
  eng.RunSeconds(2.1);
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 1759);

  eng.adverts().ClearCalls();
  // Slowed down beforehand so that the return to normal speed can be seen to come from Continue.
  eng.time().SetTimeScale(0.5f);
  gm->Continue();
  EXPECT_EQ(eng.time().timeScale(), 1.0f);
  // There is no level 7, so the stored level stays at 6 and the player is taken home instead.
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 6);
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));
  eng.RunSeconds(0.9);
  EXPECT_FALSE(loading->activeSelf());
  eng.RunSeconds(0.2);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_FALSE(advertCover->activeSelf());
  // Going home asks for the interstitial and the top banner, where the result panel's step shows a
  // rectangular banner first.
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner, A::ShowInterstitial,
                          A::ShowTopBanner}));
  // 1.1 + 3.8 = 4.9 s after the button, just short of one second for the cover plus four for the
  // menu. The next 0.2 s passes that mark.
  eng.RunSeconds(3.8);
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.2);
  EXPECT_EQ(Loaded(), std::vector<std::string>{std::string(scenes_names::MenuScene)});
}

// Next after a replay used to do nothing; it leads on to the next level, which is open.
TEST_F(OutcomeTest, AReplayedEarlierLevelPaysAndLeadsOnToTheNextLevel) {
  eng.store().SetInt(keys::UnlockAutumn, 4);
  Start(1, 1);
  gm->LevelComplete();
  EXPECT_EQ(eng.store().GetInt(keys::UnlockAutumn), 4);
  eng.RunSeconds(2.1);
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 559);

  eng.adverts().ClearCalls();
  // Counted beforehand, so that the check is for exactly one more sound from this press.
  int oneShots = buttonClick->oneShotCount();
  gm->Continue();
  EXPECT_EQ(buttonClick->oneShotCount(), oneShots + 1);
  EXPECT_EQ(eng.store().GetInt(keys::IsNextBtnClick), 1);
  // The next level follows the level just played, not the highest one open: 1 leads to 2 although
  // 4 is unlocked.
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 2);
  EXPECT_EQ(eng.store().GetInt(keys::UnlockAutumn), 4);
  eng.RunFrame();
  EXPECT_TRUE(loading->activeSelf());
}

TEST_F(OutcomeTest, TheRewardGrowsWithTheLevelIndexInEveryMode) {
  // The texts are compared as strings and the payment as a number. The reward is 230 for each
  // level up to this one and the bonus is 89 plus 10 per level index: level 3 gives 4 * 230 = 920
  // and 89 + 30 = 119, together 1039.
  struct Row {
    int level;
    const char *reward, *bonus, *total;
    int paid;
  };
  const Row table[] = {{0, "230", "89", "319", 319},     {1, "460", "99", "559", 559},
                       {2, "690", "109", "799", 799},    {3, "920", "119", "1039", 1039},
                       {4, "1150", "129", "1279", 1279}, {5, "1380", "139", "1519", 1519},
                       {6, "1610", "149", "1759", 1759}};
  // One mode with an unlock key and the parking mode without one, since the reward must not depend
  // on that.
  for (int mode : {0, 4}) {
    for (const Row& row : table) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " level " + std::to_string(row.level));
      // Reset for every row, and not to zero, so that a payment replacing the balance instead of
      // adding to it would show.
      eng.store().SetInt(keys::TotalCoins, 1000);
      Start(mode, row.level);
      gm->LevelComplete();
      eng.RunSeconds(2.1);
      EXPECT_EQ(bonusText->text, row.bonus);
      EXPECT_EQ(totalText->text, row.total);
      EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 1000 + row.paid);
      eng.RunFrames(60);  // the count-up ends on the written reward
      EXPECT_EQ(rewardText->text, row.reward);
    }
  }
}

TEST_F(OutcomeTest, UnlockingFollowsTheModesKeyAndNeverLowersIt) {
  // The stored value becomes the larger of what was there and the level after this one, and stays
  // within index 6. Snow level 4 raises 2 to 5, autumn level 2 leaves 3 alone, and day level 6
  // does not write 7.
  struct Case {
    int mode, level, before;
    std::string_view key;
    int after;
  };
  for (Case c : {Case{0, 0, 0, keys::UnlockNight, 1}, Case{1, 2, 3, keys::UnlockAutumn, 3},
                 Case{2, 4, 2, keys::UnlockSnow, 5}, Case{3, 5, 5, keys::UnlockDay, 6},
                 Case{3, 6, 6, keys::UnlockDay, 6}, Case{2, 1, 6, keys::UnlockSnow, 6}}) {
    SCOPED_TRACE(std::string(c.key) + " level " + std::to_string(c.level));
    eng.store().SetInt(c.key, c.before);
    Start(c.mode, c.level);
    gm->LevelComplete();
    EXPECT_EQ(eng.store().GetInt(c.key), c.after);
  }
  // The parking mode has no unlock key: none is written.
  TestEngine fresh;
  // A separate engine is needed because the cases above have already written all four unlock keys
  // to the shared store.
  fresh.store().SetInt(keys::Mode, 4);
  // This manager has no panels, texts or buses wired, so LevelComplete has to cope with empty
  // references as well.
  auto& parking = fresh.CreateObject("GameManager").AddComponent<Game_Managar>();
  parking.LevelComplete();
  // Asks whether the key exists, because reading an absent one gives 0 and would look the same as
  // a stored 0.
  for (std::string_view key :
       {keys::UnlockNight, keys::UnlockAutumn, keys::UnlockSnow, keys::UnlockDay})
    EXPECT_FALSE(fresh.store().HasInt(key)) << key;
}

TEST_F(OutcomeTest, ASecondCompletionPaysAgain) {
  Start(0, 1);
  gm->LevelComplete();
  gm->LevelComplete();
  eng.RunSeconds(2.1);
  // Each completion starts its own delayed payment and neither cancels the other: 2 * 559 = 1118.
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 2 * 559);
}

TEST_F(OutcomeTest, TheCoinBalanceSaturatesInsteadOfWrappingAround) {
  eng.store().SetInt(keys::TotalCoins, INT_MAX - 100);
  Start(0, 0);
  gm->LevelComplete();
  eng.RunSeconds(2.1);
  // The reward of 319 would pass the largest int by 219, so the balance stops at the limit while
  // the panel still shows the full amount.
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), INT_MAX);
  EXPECT_EQ(totalText->text, "319");
}

// ------------------------------------------------------------------------------ navigation

TEST_F(OutcomeTest, RestartReloadsTheStoredModesScenesAtOnceWithTheSameLevel) {
  // Mode 7 stands for a number without levels of its own; like parking, it falls back to the day
  // scene.
  struct Case {
    int mode;
    std::string_view environment;
  };
  // The parking levels have no environment of their own and are driven in the day scene.
  for (Case c :
       {Case{0, scenes_names::Night}, Case{1, scenes_names::Autumn}, Case{2, scenes_names::Snow},
        Case{3, scenes_names::Day}, Case{4, scenes_names::Day}, Case{7, scenes_names::Day}}) {
    SCOPED_TRACE(c.mode);
    Start(c.mode, 2);
    // Restart is pressed from the fail panel, so the level is failed first and those advert calls
    // are then cleared.
    gm->LevelFailed();
    eng.adverts().ClearCalls();
    gm->Restart();
    EXPECT_EQ(buttonClick->lastOneShot(), nextClip);
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));
    EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 2);
    // A single frame is enough, unlike the next level, which waits two seconds behind the loading
    // panel.
    eng.RunFrame();
    EXPECT_EQ(Loaded(), EnvironmentWithLevel(c.environment));
  }
}

TEST_F(OutcomeTest, TheScenesAreChosenFromTheStoredModeAtTheMomentOfTheLoad) {
  Start(0, 0);
  // The manager was set up with mode 0, so a snow scene can only come from reading the store
  // again.
  eng.store().SetInt(keys::Mode, 2);
  gm->OnRestart();
  eng.RunFrame();
  EXPECT_EQ(Loaded(), EnvironmentWithLevel(scenes_names::Snow));
}

TEST_F(OutcomeTest, HomeShowsTheCoverThenTheAdvertAndLoadingAndLoadsTheMenu) {
  Start(1, 0);
  eng.time().SetTimeScale(0.5f);
  gm->HomeMenu();
  EXPECT_EQ(buttonClick->lastOneShot(), levelClip);
  EXPECT_EQ(eng.time().timeScale(), 1.0f);
  EXPECT_TRUE(advertCover->activeSelf());
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));

  eng.RunSeconds(1.1);
  EXPECT_FALSE(advertCover->activeSelf());
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner, A::ShowInterstitial,
                          A::ShowTopBanner}));
  // 4.9 s after the button, then 5.1 s: the same one plus four seconds as when the last level is
  // finished.
  eng.RunSeconds(3.8);
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.2);
  EXPECT_EQ(Loaded(), std::vector<std::string>{std::string(scenes_names::MenuScene)});
}

TEST_F(OutcomeTest, TheParkingModesContinueLeadsOnToTheNextParkingLevel) {
  Start(4, 1);
  gm->LevelComplete();
  eng.RunSeconds(2.1);
  eng.adverts().ClearCalls();
  gm->Continue();
  EXPECT_EQ(eng.store().GetInt(keys::IsNextBtnClick), 1);
  // Parking has no unlock key, so moving on rests on the level index alone.
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), 2);
  EXPECT_EQ(Ads(), Calls({A::HideAllBanners, A::HideBottomLeftBanner}));
  eng.RunSeconds(1.9);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.2);
  EXPECT_EQ(Loaded(), EnvironmentWithLevel(scenes_names::Day));
}

TEST_F(OutcomeTest, TheLastParkingLevelsContinueGoesHome) {
  Start(4, kLevelsPerMode - 1);
  gm->LevelComplete();
  eng.RunSeconds(2.1);
  gm->Continue();
  EXPECT_EQ(eng.store().GetInt(keys::MyLevel), kLevelsPerMode - 1);
  eng.RunSeconds(4.9);
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.2);
  EXPECT_EQ(Loaded(), std::vector<std::string>{std::string(scenes_names::MenuScene)});
}

TEST_F(OutcomeTest, TheNextLevelOfTheParkingModeLoadsTheDaySceneTwoSecondsLater) {
  Start(4, 0);
  gm->OnNext();
  // Called directly, this step shows the loading panel at once; after Continue it is looked for a
  // frame or more later.
  EXPECT_TRUE(loading->activeSelf());
  eng.RunSeconds(1.9);
  EXPECT_TRUE(LevelSceneLoaded());
  eng.RunSeconds(0.2);
  EXPECT_EQ(Loaded(), EnvironmentWithLevel(scenes_names::Day));
}

}  // namespace
}  // namespace bl::test
