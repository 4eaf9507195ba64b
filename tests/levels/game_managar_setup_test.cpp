// Level set-up from the store, the per-frame volumes and the button sounds.
#include <string>

#include "tests/levels/game_managar_fixture.h"

namespace bl::test {
namespace {

using SetUpTest = LevelSceneTest;

// Counts over all modes, so a result of 1 next to a check of the expected group proves that no
// other group is shown. Each true adds one.
int ActiveGroupCount(const std::array<std::array<GameObject*, kLevelsPerMode>, kModes>& groups) {
  int n = 0;
  for (const auto& mode : groups)
    for (GameObject* g : mode) n += g->activeSelf();
  return n;
}

void ExpectAt(GameObject* bus, Vec3 position, Quat rotation) {
  Vec3 p = bus->transform().position();
  EXPECT_NEAR(p.x, position.x, 1e-4f);
  EXPECT_NEAR(p.y, position.y, 1e-4f);
  EXPECT_NEAR(p.z, position.z, 1e-4f);
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // dropped and 1 means equal.
  EXPECT_NEAR(std::abs(QuatDot(bus->transform().rotation(), rotation)), 1.0f, 1e-5f);
}

TEST_F(SetUpTest, AFirstStartOnAnEmptyStoreSetsUpBusZeroOnTheFirstNightLevel) {
  // These settings start away from the values expected below, so one that the set-up forgot to
  // touch would be noticed.
  eng.engine().audio().SetMasterVolume(0.3f);
  eng.engine().graphics().SetQualityLevel(2);
  eng.engine().graphics().SetTargetFrameRate(60);
  eng.time().SetTimeScale(0.5f);
  Build();

  EXPECT_TRUE(buses[0]->activeSelf());
  EXPECT_FALSE(buses[1]->activeSelf());
  EXPECT_FALSE(buses[2]->activeSelf());
  EXPECT_TRUE(gm->PlayerBus == buses[0]);
  EXPECT_TRUE(groups[0][0]->activeSelf());
  EXPECT_EQ(ActiveGroupCount(groups), 1);
  ExpectAt(buses[0], StartPosition(0, 0), StartRotation(0, 0));
  // The count also shows that the set-up ran once, not just that the line was written.
  EXPECT_EQ(eng.log().Count("Mode:0"), 1u);
  EXPECT_TRUE(damageChance->activeSelf());
  EXPECT_EQ(chanceText->text, "10");
  EXPECT_EQ(totalChance->text, "10");
  EXPECT_EQ(gm->chances(), 10);
  EXPECT_EQ(gm->levelNo, 0);
  EXPECT_EQ(gm->Mode, 0);
  EXPECT_FALSE(gm->IsParkingMode);

  EXPECT_EQ(eng.engine().audio().masterVolume(), 1.0f);  // absent "Sound" reads as on
  EXPECT_EQ(eng.engine().graphics().qualityLevel(), 0);
  EXPECT_EQ(eng.engine().graphics().targetFrameRate(), 0);
  EXPECT_EQ(eng.time().timeScale(), 1.0f);
  // With no volume stored, the sliders take their start from the sources and not from a fixed
  // default.
  EXPECT_FLOAT_EQ(soundSlider->value(), 0.4f);  // the sources' own volumes
  EXPECT_FLOAT_EQ(musicSlider->value(), 0.6f);
  EXPECT_TRUE(Game_Managar::Instance == gm);
  EXPECT_TRUE(gm->HornSource == manager->GetComponent<AudioSource>());
  EXPECT_TRUE(eng.store().ints().empty());  // set-up writes nothing
  EXPECT_TRUE(eng.store().floats().empty());
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(SetUpTest, TheManagerIsSetUpBeforeTheOtherComponentsOfItsScene) {
  // Any value but 0 serves here, as it shows that the store had been read before the observer was
  // set up.
  eng.store().SetInt(keys::Mode, 3);
  Build();
  EXPECT_TRUE(observerSawInstance);
  EXPECT_EQ(observerSawMode, 3);
}

TEST_F(SetUpTest, StoredVolumesAndQualityAreApplied) {
  eng.store().SetFloat(keys::SoundVolume, 0.25f);
  eng.store().SetFloat(keys::MusicVolume, 0.8f);
  eng.store().SetInt(keys::QualityIndex, 2);
  Build();
  // Both stored values differ from the sources' 0.4 and 0.6, so the store is seen to win over
  // them.
  EXPECT_FLOAT_EQ(soundSlider->value(), 0.25f);
  EXPECT_FLOAT_EQ(musicSlider->value(), 0.8f);
  EXPECT_EQ(eng.engine().graphics().qualityLevel(), 2);
  EXPECT_EQ(gm->qualityIndex(), 2);
}

TEST_F(SetUpTest, TheSoundKeyMutesUnmutesOrLeavesTheMasterVolume) {
  // The key counts the other way round from a switch: 0 is on and 1 is muted. Any other number
  // leaves the volume as it was, here 0.3.
  struct Case {
    int sound;
    float master;
  };
  for (Case c : {Case{0, 1.0f}, Case{1, 0.0f}, Case{2, 0.3f}, Case{-1, 0.3f}}) {
    SCOPED_TRACE(c.sound);
    // A new engine for each case keeps the volume and the manager of one from reaching the next.
    // The manager is unwired, so this part of the set-up must work without sliders or sources.
    TestEngine local;
    local.store().SetInt(keys::Sound, c.sound);
    local.engine().audio().SetMasterVolume(0.3f);
    local.CreateObject("GameManager").AddComponent<Game_Managar>();
    EXPECT_FLOAT_EQ(local.engine().audio().masterVolume(), c.master);
  }
}

TEST_F(SetUpTest, EachEnvironmentModeShowsItsLevelAndPlacesTheBusOnItsStartPoint) {
  // The parking mode is left out, as it treats the last drop and the parking flag differently.
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    eng.store().SetInt(keys::Mode, mode);
    eng.store().SetInt(keys::MyLevel, 2);
    eng.store().SetInt(keys::SelectedBus, 1);
    // The log outlives a rebuild of the scene; clearing it keeps an earlier mode's line from
    // satisfying this one.
    eng.log().Clear();
    Build();

    EXPECT_TRUE(eng.log().Contains("Mode:" + std::to_string(mode)));
    EXPECT_TRUE(groups[mode][2]->activeSelf());
    EXPECT_EQ(ActiveGroupCount(groups), 1);
    EXPECT_TRUE(gm->PlayerBus == buses[1]);
    EXPECT_FALSE(buses[0]->activeSelf());
    EXPECT_TRUE(buses[1]->activeSelf());
    // Position and yaw both encode mode and level, so a point taken from the wrong list fails.
    // Mode 3, level 2 means x = 320 and 75 degrees.
    ExpectAt(buses[1], StartPosition(mode, 2), StartRotation(mode, 2));
    EXPECT_EQ(chanceText->text, "10");
    // Snow alone shows its scenery and arms the checkpoint trigger.
    EXPECT_EQ(snowObj->activeSelf(), mode == 2);
    EXPECT_EQ(checkpointBox->enabled(), mode == 2);
    EXPECT_TRUE(dropLast->activeSelf());
    EXPECT_FALSE(gm->IsParkingMode);
  }
}

TEST_F(SetUpTest, TheParkingModeSetsTheParkingFlagAndHidesTheLastDrop) {
  eng.store().SetInt(keys::Mode, 4);
  eng.store().SetInt(keys::MyLevel, 1);
  Build();
  EXPECT_TRUE(gm->IsParkingMode);
  EXPECT_FALSE(dropLast->activeSelf());
  // The checkpoint trigger stays off, as in every mode but snow.
  EXPECT_FALSE(checkpointBox->enabled());
  EXPECT_FALSE(snowObj->activeSelf());
  EXPECT_TRUE(groups[4][1]->activeSelf());
  EXPECT_EQ(ActiveGroupCount(groups), 1);
  // Level 1 of mode 4 lies at x = 410, facing 50 degrees.
  ExpectAt(buses[0], StartPosition(4, 1), StartRotation(4, 1));
  EXPECT_TRUE(eng.log().Contains("Mode:4"));
  EXPECT_EQ(totalChance->text, "10");
}

TEST_F(SetUpTest, AModeWithoutLevelsOnlyChoosesTheBus) {
  // One past the last mode with levels. The bus choice does not depend on the mode, but everything
  // tied to a level is skipped: no group, no start point, no chances and no log line.
  eng.store().SetInt(keys::Mode, 5);
  eng.store().SetInt(keys::SelectedBus, 2);
  Build();
  EXPECT_FALSE(buses[0]->activeSelf());
  EXPECT_FALSE(buses[1]->activeSelf());
  EXPECT_TRUE(buses[2]->activeSelf());
  EXPECT_EQ(ActiveGroupCount(groups), 0);
  // An exact comparison will do, because nothing has moved the bus from where the scene put it.
  EXPECT_EQ(buses[2]->transform().position(), kSceneBusPosition);
  EXPECT_FALSE(eng.LogHas("Mode:"));
  EXPECT_FALSE(damageChance->activeSelf());
  EXPECT_EQ(chanceText->text, "");
  EXPECT_FALSE(gm->IsParkingMode);
  EXPECT_TRUE(dropLast->activeSelf());
}

// A bad stored bus or level is reported and falls back to bus 0 or level 0, so the level plays
// (it used to leave no bus, or an empty city).
TEST_F(SetUpTest, AStoredBusOutsideTheSceneIsReportedAndBusZeroIsDriven) {
  // Just past the end of the three buses, and below zero: both bounds have to be checked.
  for (int bus : {3, -1}) {
    SCOPED_TRACE(bus);
    eng.store().SetInt(keys::SelectedBus, bus);
    eng.log().Clear();
    Build();
    EXPECT_EQ(eng.log().Count("Game_Managar: SelectedBus " + std::to_string(bus) +
                              " is out of range for 3 buses; bus 0 activated instead"),
              1u);
    EXPECT_TRUE(gm->PlayerBus == buses[0]);
    EXPECT_TRUE(buses[0]->activeSelf());
    EXPECT_FALSE(buses[1]->activeSelf());
    EXPECT_FALSE(buses[2]->activeSelf());
    ExpectAt(buses[0], StartPosition(0, 0), StartRotation(0, 0));
    EXPECT_TRUE(groups[0][0]->activeSelf());
    EXPECT_EQ(chanceText->text, "10");
    EXPECT_EQ(eng.store().GetInt(keys::SelectedBus), bus);  // the stored choice is left alone
    // The report is an ordinary log entry and does not count as an error.
    EXPECT_EQ(eng.ErrorCount(), 0u);
  }
}

TEST_F(SetUpTest, AStoredLevelOutsideTheModesArraysIsReportedAndLevelZeroIsSetUp) {
  // 7 is the first index past the end and -2 lies below zero. Mode 1 is used so that the fallback
  // is seen to pick level 0 of the stored mode, not of the night mode.
  for (int level : {kLevelsPerMode, -2}) {
    SCOPED_TRACE(level);
    eng.store().SetInt(keys::Mode, 1);
    eng.store().SetInt(keys::MyLevel, level);
    eng.log().Clear();
    Build();
    // The message gives the sizes of both arrays, since a level needs a group and a start point
    // alike.
    const std::string n = std::to_string(kLevelsPerMode);
    EXPECT_TRUE(eng.LogHas("My_Level " + std::to_string(level) + " is out of range for the " + n +
                           " level groups and " + n +
                           " start points of mode 1; level 0 set up instead"));
    EXPECT_EQ(ActiveGroupCount(groups), 1);
    EXPECT_TRUE(groups[1][0]->activeSelf());
    ExpectAt(buses[0], StartPosition(1, 0), StartRotation(1, 0));
    EXPECT_EQ(gm->levelNo, 0);  // rewards and unlocks follow the level played
    EXPECT_TRUE(eng.log().Contains("Mode:1"));
    EXPECT_EQ(chanceText->text, "10");
    EXPECT_EQ(eng.ErrorCount(), 0u);
  }
}

TEST_F(SetUpTest, TheSlidersDriveTheTwoVolumesFromTheNextFrameWithoutStoringThem) {
  Build();
  // The first frame copies the sliders' starting values, which came from the sources, so the
  // volumes are unchanged before the sliders move.
  eng.RunFrame();
  soundSlider->SetValue(0.1f);
  musicSlider->SetValue(0.9f);
  // Moving a slider does not touch the source by itself; the manager copies the value in its next
  // frame.
  EXPECT_FLOAT_EQ(buttonClick->volume, 0.4f);
  eng.RunFrame();
  EXPECT_FLOAT_EQ(buttonClick->volume, 0.1f);
  EXPECT_FLOAT_EQ(music->volume, 0.9f);
  EXPECT_TRUE(eng.store().floats().empty());
}

TEST_F(SetUpTest, EveryActivationHidesTheBanners) {
  auto hides = [this] {
    int n = 0;
    // The record is never cleared here, so the count runs on from the first activation.
    for (AdvertCall c : eng.adverts().calls()) n += c == AdvertCall::HideAllBanners;
    return n;
  };
  Build();
  EXPECT_EQ(hides(), 1);
  manager->SetActive(false);
  // The second call shows that hiding belongs to each activation and not to the set-up, which runs
  // once.
  manager->SetActive(true);
  EXPECT_EQ(hides(), 2);
}

TEST_F(SetUpTest, TheButtonSoundsPlayTheirClipOnceOverTheButtonSource) {
  Build();
  gm->NextBtnClick();
  EXPECT_EQ(buttonClick->lastOneShot(), nextClip);
  gm->BackBtnClick();
  EXPECT_EQ(buttonClick->lastOneShot(), backClip);
  gm->LevelBtnClick();
  EXPECT_EQ(buttonClick->lastOneShot(), levelClip);
  // The total runs over the three presses, so no press played its clip twice.
  EXPECT_EQ(buttonClick->oneShotCount(), 3);
}

}  // namespace
}  // namespace bl::test
