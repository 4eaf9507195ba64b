// Pause and resume, the control scheme, the indicator buttons and their dashboard mirror, horns.
#include <gtest/gtest.h>

#include <set>

#include "levels/dashboard_mirror.h"
#include "levels/horn.h"
#include "shell/keys.h"
#include "tests/levels/bus_level_fixture.h"

namespace bl::test {
namespace {

// Shared base for the tests below that need an ordinary level. GoogleTest builds a new object for
// every test, so a sprite, setting or indicator changed in one test can't reach the next. The
// sprite accessors return what the HUD image shows at the moment of the call, so they can be
// polled frame by frame.
class InGameControls : public ::testing::Test {
 protected:
  BusLevel lvl;
  Game_Managar& gm() { return *lvl.manager; }
  const Sprite& LeftSprite() { return lvl.leftImage->sprite; }
  const Sprite& RightSprite() { return lvl.rightImage->sprite; }
};

// ------------------------------------------------------------------------------ pause/resume

TEST(InGamePause, PausingWhileMutedIsHeardQuietlyAndResumingMutesAgain) {
  // The muted setting has to be stored while the level is being built, so this test makes its own
  // BusLevel with a callback instead of using the fixture's ready-made one.
  BusLevel lvl([](BusLevel& l, Scene&) { l.eng.store().SetInt(keys::Sound, keys::kSoundMuted); });
  ASSERT_EQ(lvl.eng.engine().audio().masterVolume(), 0);
  // Drops whatever set-up asked of the adverts, so the list compared below holds only what Pause
  // causes.
  lvl.eng.adverts().ClearCalls();

  lvl.manager->Pause();
  EXPECT_FLOAT_EQ(lvl.eng.engine().audio().masterVolume(), 0.05f);
  EXPECT_TRUE(lvl.busBody->isKinematic());
  EXPECT_FALSE(lvl.hud->activeSelf());
  EXPECT_TRUE(lvl.pausePanel->activeSelf());
  EXPECT_TRUE(lvl.advertCover->activeSelf());
  EXPECT_EQ(lvl.buttonClick->lastOneShot().name, "next");
  EXPECT_EQ(lvl.eng.time().timeScale(), 1) << "the bus level's pause leaves time running";

  // The cover goes up inside Pause itself, while the interstitial is only checked after time has
  // run. One second is enough for the cover to be gone and exactly one advert shown.
  lvl.eng.RunSeconds(1);
  EXPECT_FALSE(lvl.advertCover->activeSelf());
  EXPECT_EQ(lvl.eng.adverts().interstitialCount(), 1);
  using A = AdvertCall;
  // Compares the whole list, so order and repeats count: two HideAllBanners calls are expected
  // before the rectangular banner, and the interstitial comes last.
  EXPECT_EQ(lvl.eng.adverts().calls(),
            (std::vector<AdvertCall>{A::HideAllBanners, A::HideAllBanners,
                                     A::ShowRectBannerBottomLeft, A::ShowInterstitial}));

  lvl.eng.adverts().ClearCalls();
  lvl.manager->Resume();
  EXPECT_EQ(lvl.eng.adverts().calls(),
            (std::vector<AdvertCall>{A::HideAllBanners, A::HideBottomLeftBanner}));
  // The stored setting is still muted, so resuming returns from 0.05 to 0.
  EXPECT_EQ(lvl.eng.engine().audio().masterVolume(), 0);
  EXPECT_FALSE(lvl.busBody->isKinematic());
  EXPECT_TRUE(lvl.hud->activeSelf());
  EXPECT_FALSE(lvl.pausePanel->activeSelf());
  EXPECT_EQ(lvl.buttonClick->lastOneShot().name, "back");
  EXPECT_FALSE(lvl.eng.adverts().bottomLeftBannerVisible());
}

struct ResumeVolumeCase {
  int sound;
  float expected;
};

class ResumeVolume : public ::testing::TestWithParam<ResumeVolumeCase> {};

// The setting changes between Pause and Resume, so a volume remembered by Pause would give the
// wrong answer. With code 2 stored in between, the result must be 0.05, whatever the level started
// with.
TEST_P(ResumeVolume, ResumeRestoresTheMasterVolumeFromTheStoredSoundSetting) {
  BusLevel lvl;
  lvl.manager->Pause();
  lvl.eng.store().SetInt(keys::Sound, GetParam().sound);
  // Pause leaves the time scale at 1, so without this line the last check would hold even if
  // Resume didn't touch it.
  lvl.eng.time().SetTimeScale(0.5f);
  lvl.manager->Resume();
  EXPECT_FLOAT_EQ(lvl.eng.engine().audio().masterVolume(), GetParam().expected);
  EXPECT_EQ(lvl.eng.time().timeScale(), 1);
}

// Code 0 gives full volume, 1 silence and 2 the same quiet 0.05 that is heard during a pause.
INSTANTIATE_TEST_SUITE_P(SoundCodes, ResumeVolume,
                         ::testing::Values(ResumeVolumeCase{0, 1}, ResumeVolumeCase{1, 0},
                                           ResumeVolumeCase{2, 0.05f}));

// Resume may be called with no Pause before it: the HUD ends up shown, the body is not kinematic
// and no error is logged.
TEST_F(InGameControls, ResumeWithoutPauseDoesTheSameSteps) {
  gm().Resume();
  EXPECT_TRUE(lvl.hud->activeSelf());
  EXPECT_FALSE(lvl.busBody->isKinematic());
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

// ---------------------------------------------------------------------------- control scheme

struct SchemeCase {
  // The number handed to SelectController, which is also the value expected in the store, even
  // when it matches no scheme.
  int ct;
  ControlScheme scheme;
  // How many scheme changes the vehicle system must count for this one call, measured from the
  // steering wheel as the starting scheme.
  int changes;
};

// Uses WithParamInterface because InGameControls already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class SelectController : public InGameControls, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SelectController, SwitchesKnownSchemesAndAlwaysStoresTheNumber) {
  const SchemeCase& c = GetParam();
  VehicleSystem& v = lvl.eng.engine().vehicles();
  // A known starting scheme lets the unknown numbers show that nothing moved. The count is read
  // after this call, so the call itself is left out of the difference.
  v.SelectControlScheme(ControlScheme::SteeringWheel);
  int before = v.schemeChangeCount();
  gm().SelectController(c.ct);
  EXPECT_EQ(v.controlScheme(), c.scheme);
  EXPECT_EQ(v.schemeChangeCount() - before, c.changes);
  EXPECT_EQ(lvl.eng.store().GetInt(keys::ControlIndex), c.ct);
}

// Number 1 picks the wheel that is already selected and still counts as one change. Numbers 7 and
// -1 leave the wheel in place with no change, yet 7 and -1 are what the store holds afterwards.
INSTANTIATE_TEST_SUITE_P(Numbers, SelectController,
                         ::testing::Values(SchemeCase{0, ControlScheme::TouchButtons, 1},
                                           SchemeCase{1, ControlScheme::SteeringWheel, 1},
                                           SchemeCase{2, ControlScheme::Tilt, 1},
                                           SchemeCase{7, ControlScheme::SteeringWheel, 0},
                                           SchemeCase{-1, ControlScheme::SteeringWheel, 0}));

// ------------------------------------------------------------------------------ indicators

TEST_F(InGameControls, AnIndicatorBlinksOnceASecondLitInTheSecondHalf) {
  gm().OnLeftIndicatorYes();
  // Frame k ends at k/60 s after the press.
  for (int frame = 1; frame <= 180; ++frame) {
    // Over 180 frames the blink goes through three full periods. Frames 1 to 29 are unlit, 30 to
    // 59 lit, and frame 60 is unlit again because 60 % 60 is 0.
    lvl.eng.RunFrame();
    bool lit = (frame % 60) >= 30;
    // ASSERT stops at the first wrong frame, so a shifted blink gives one message instead of
    // dozens.
    ASSERT_EQ(LeftSprite(), lit ? gm().LeftIndicatorYellow : gm().LeftIndicatorOrg)
        << "frame " << frame;
  }
  // The blink goes on until it is told to stop, so its sequence is still running after three
  // periods.
  EXPECT_EQ(gm().RunningSequenceCount("LeftIndicators"), 1);
  EXPECT_EQ(RightSprite(), gm().RightIndicatorOrg);
}

TEST_F(InGameControls, TheOtherSidesYesPutsTheFirstSideOutAtOnce) {
  gm().OnLeftIndicatorYes();
  // At 0.75 s the blink is at frame 45, inside the lit half, so putting it out makes a visible
  // difference.
  lvl.eng.RunSeconds(0.75);
  ASSERT_EQ(LeftSprite(), gm().LeftIndicatorYellow);

  gm().OnRightIndicatorYes();
  // No frame runs between the press and these checks, so the left side must be reset within the
  // call itself.
  EXPECT_EQ(LeftSprite(), gm().LeftIndicatorOrg);
  EXPECT_EQ(gm().RunningSequenceCount("LeftIndicators"), 0);
  EXPECT_EQ(gm().RunningSequenceCount("RightIndicators"), 1);
  // The right blink counts from its own press, so it is lit 0.75 s later, while the left one would
  // have come back on by now had it survived.
  lvl.eng.RunSeconds(0.75);
  EXPECT_EQ(RightSprite(), gm().RightIndicatorYellow);
  EXPECT_EQ(LeftSprite(), gm().LeftIndicatorOrg);
}

TEST_F(InGameControls, OneNoStopsEveryBlinkOfItsSide) {
  gm().OnLeftIndicatorYes();
  lvl.eng.RunSeconds(0.25);
  // A second press doesn't replace the first blink. Two sequences now run on the same image, 15
  // frames apart, and a single No has to end both.
  gm().OnLeftIndicatorYes();
  EXPECT_EQ(gm().RunningSequenceCount("LeftIndicators"), 2);
  lvl.eng.RunSeconds(0.5);
  gm().OnLeftIndicatorNo();
  EXPECT_EQ(gm().RunningSequenceCount("LeftIndicators"), 0);
  // 120 frames cover two whole periods, so a blink left running would reach a lit half and be
  // caught.
  for (int frame = 0; frame < 120; ++frame) {
    lvl.eng.RunFrame();
    ASSERT_EQ(LeftSprite(), gm().LeftIndicatorOrg) << "frame " << frame;
  }
}

// ------------------------------------------------------------------- dashboard mirroring

struct MirrorCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits or underscores.
  const char* name;
  IndicatorState before;
  DashboardButtonType button;
  IndicatorState after;
  int leftLit;  // 1 lit, 0 unlit, -1 unchanged
  int rightLit;
};

class DashboardMirroring : public InGameControls, public ::testing::WithParamInterface<MirrorCase> {
 protected:
  // An image counts as lit only when its animator is enabled and its first child is active.
  static bool Lit(UiImage& img) {
    return img.gameObject().GetComponent<Animator>()->enabled() &&
           img.gameObject().child(0)->activeSelf();
  }
  // Not the plain opposite of Lit: an image with just one of the two parts switched satisfies
  // neither, so a half-done update fails both checks.
  static bool Unlit(UiImage& img) {
    return !img.gameObject().GetComponent<Animator>()->enabled() &&
           !img.gameObject().child(0)->activeSelf();
  }
  static void SetLook(UiImage& img, bool lit) {
    img.gameObject().GetComponent<Animator>()->SetEnabled(lit);
    img.gameObject().child(0)->SetActive(lit);
  }
};

TEST_P(DashboardMirroring, AClickSwitchesTheIndicatorsAndLightsTheHudImages) {
  const MirrorCase& c = GetParam();
  GameObject& dash = lvl.Spawn("DashButton", lvl.hud.get());
  // The button gets its type and vehicle, and the mirror is attached, before Activate, so the
  // object is complete when it goes live.
  auto& button = dash.AddComponent<DashboardButton>();
  button.type = c.button;
  button.vehicle = lvl.vehicle;
  dash.AddComponent<DashboardMirror>();
  lvl.Activate(dash);

  lvl.vehicle->indicator = c.before;
  // A look that the "unchanged" cases must keep: the opposite of what the old state showed.
  SetLook(*lvl.leftImage, true);
  SetLook(*lvl.rightImage, true);

  button.Click();
  EXPECT_EQ(lvl.vehicle->indicator, c.after);
  auto check = [](UiImage& img, int want, const char* side) {
    if (want == 1) {
      EXPECT_TRUE(Lit(img)) << side;
    }
    if (want == 0) {
      EXPECT_TRUE(Unlit(img)) << side;
    }
    // Both images start lit, so an untouched one must still be lit.
    if (want == -1) {
      EXPECT_TRUE(Lit(img)) << side << " unchanged";
    }
  };
  check(*lvl.leftImage, c.leftLit, "left");
  check(*lvl.rightImage, c.rightLit, "right");
}

using D = DashboardButtonType;
using I = IndicatorState;
// A button whose state is already on switches to Off; from any other state it switches to its own.
// Left pressed in All gives Left, with the left image lit and the right one out. Turning a side
// Off puts out only that side's image, hence -1 for the other, while Hazard going Off puts out
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, DashboardMirroring,
    ::testing::Values(MirrorCase{"LeftFromLeft", I::Left, D::LeftIndicator, I::Off, 0, -1},
                      MirrorCase{"LeftFromOff", I::Off, D::LeftIndicator, I::Left, 1, 0},
                      MirrorCase{"LeftFromRight", I::Right, D::LeftIndicator, I::Left, 1, 0},
                      MirrorCase{"LeftFromAll", I::All, D::LeftIndicator, I::Left, 1, 0},
                      MirrorCase{"RightFromRight", I::Right, D::RightIndicator, I::Off, -1, 0},
                      MirrorCase{"RightFromLeft", I::Left, D::RightIndicator, I::Right, 0, 1},
                      MirrorCase{"RightFromAll", I::All, D::RightIndicator, I::Right, 0, 1},
                      MirrorCase{"HazardFromAll", I::All, D::Hazard, I::Off, 0, 0},
                      MirrorCase{"HazardFromLeft", I::Left, D::Hazard, I::All, 1, 1},
                      MirrorCase{"HazardFromOff", I::Off, D::Hazard, I::All, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InGameControls, HazardTwiceLightsBothImagesThenPutsBothOut) {
  GameObject& dash = lvl.Spawn("Hazard", lvl.hud.get());
  auto& button = dash.AddComponent<DashboardButton>();
  button.type = DashboardButtonType::Hazard;
  button.vehicle = lvl.vehicle;
  // Binds the mirror by a direct call, where the table above adds a DashboardMirror component.
  BindDashboardMirror(button);
  lvl.Activate(dash);
  // Starting from Left, the first click leads to All and the second to Off.
  lvl.vehicle->indicator = IndicatorState::Left;
  button.Click();
  EXPECT_TRUE(lvl.leftImage->gameObject().child(0)->activeSelf());
  EXPECT_TRUE(lvl.rightImage->gameObject().child(0)->activeSelf());
  button.Click();
  EXPECT_EQ(lvl.vehicle->indicator, IndicatorState::Off);
  EXPECT_FALSE(lvl.leftImage->gameObject().child(0)->activeSelf());
  EXPECT_FALSE(lvl.rightImage->gameObject().child(0)->activeSelf());
  EXPECT_FALSE(lvl.rightImage->gameObject().GetComponent<Animator>()->enabled());
}

// -------------------------------------------------------------------------------------- horns

TEST_F(InGameControls, TheHornButtonPlaysOneOfTheHornsOnTheManagersSource) {
  // Collects the clip names heard. If each of the three clips were equally likely, 60 presses
  // would miss one less than once in ten billion runs.
  std::set<std::string> heard;
  for (int i = 0; i < 60; ++i) {
    gm().BusHornBtn();
    heard.insert(lvl.horn->clip.name);
  }
  EXPECT_EQ(lvl.horn->playCount(), 60);
  EXPECT_EQ(heard, (std::set<std::string>{"horn1", "horn2", "horn3"}));
  // Each press also gives one button click, on a source separate from the horn's.
  EXPECT_EQ(lvl.buttonClick->oneShotCount(), 60);
}

TEST_F(InGameControls, TheHornButtonWithoutClipsStaysSilent) {
  // With an empty list, BusHornBtn must do nothing at all: not even the click may sound, so the
  // list has to be checked before anything plays.
  gm().BusHorns.clear();
  gm().BusHornBtn();
  EXPECT_EQ(lvl.horn->playCount(), 0);
  EXPECT_EQ(lvl.buttonClick->oneShotCount(), 0);
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

TEST_F(InGameControls, TheHeldHornSoundsOnlyWhileTheFingerIsDown) {
  GameObject& button = lvl.Spawn("HornButton", lvl.hud.get());
  auto& source = button.AddComponent<AudioSource>();
  // The source starts disabled, so only the pointer-down handler can account for it being enabled
  // afterwards.
  source.SetEnabled(false);
  auto& h = button.AddComponent<Horn>();
  lvl.Activate(button);
  h.OnPointerDown(PointerEvent{});
  EXPECT_TRUE(source.enabled());
  h.OnPointerUp(PointerEvent{});
  EXPECT_FALSE(source.enabled());
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

// Both lists are compared whole, so the web address must appear only among the opened ones and the
// file address only among the refused ones. The system is a recording one, which is what makes the
// calls readable here.
TEST_F(InGameControls, LinkButtonsHandTheirAddressToTheSystemAndNothingElse) {
  gm().OpenUrl("https://busline.example/more-games");
  gm().OpenUrl("file:///etc/passwd");
  auto& os = lvl.eng.recordedOs();
  EXPECT_EQ(os.openedUrls(), std::vector<std::string>{"https://busline.example/more-games"});
  EXPECT_EQ(os.refusedUrls(), std::vector<std::string>{"file:///etc/passwd"});
}

}  // namespace
}  // namespace bl::test
