/*
 * Runs small scene behaviours one at a time, each on a fresh engine, and compares the result with
 * a value worked out from the engine's clock or frame count. They differ in what drives them: the
 * sky and the texture follow game time, the spin counts frames, and the frame-rate label follows
 * real frame time. Several tests change the time scale to tell these apart. The headlight tests
 * also depend on the static Game_Managar::Instance, which has to be set before the frame runs.
 */
#include <gtest/gtest.h>

#include "levels/game_managar.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "presentation/scene_behaviours.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

constexpr float kDt = 1.0f / 60;

TEST(HomeCameraRotationTest, TheSkyTurnsWithScaledGameTime) {
  TestEngine eng;
  eng.CreateObject("Sky").AddComponent<HomeCameraRotation>();
  // At half speed the 120 s count as 60 s, and 60 × 0.02 / 6 = 0.2. Real time would give 0.4.
  eng.time().SetTimeScale(0.5f);
  eng.RunSeconds(120);  // 60 s of game time
  const MaterialRef sky = eng.runtime().graphics().skyMaterial;
  EXPECT_NEAR(sky->GetFloat("_Rotation"), eng.time().time() * 0.02 / 6, 1e-5);
  EXPECT_NEAR(sky->GetFloat("_Rotation"), 0.2f, 1e-3f);

  // A sky swapped in by a scene is turned from then on.
  eng.runtime().graphics().skyMaterial = MakeMaterial("NightSky", Color::Black());
  // One frame is enough for the new sky to show the full angle, because the rotation is worked out
  // from the total time and not added up frame by frame.
  eng.RunFrame();
  EXPECT_NEAR(eng.runtime().graphics().skyMaterial->GetFloat("_Rotation"),
              eng.time().time() * 0.02 / 6, 1e-5);
}

class LookAtPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player = &eng.CreateObject("Player");
    // Turned a quarter away from the watcher, so taking on the player's orientation is visible.
    player->transform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
    look = &eng.CreateObject("Watcher").AddComponent<LookAtPlayer>();
    look->playerTransform = player;
  }
  TestEngine eng;
  Ref<GameObject> player;
  Ref<LookAtPlayer> look;
};

TEST_F(LookAtPlayerTest, APlayerBeyondTheDistanceLeavesTheRotationAlone) {
  // Half a unit beyond the 20 at which the next test still sees a reaction.
  player->transform().SetPosition({20.5f, 0, 0});
  eng.RunFrames(30);
  EXPECT_EQ(look->transform().rotation(), Quat::Identity());
}

TEST_F(LookAtPlayerTest, ANearPlayersOrientationIsTakenOnEveryThirdFrameOnly) {
  player->transform().SetPosition({20, 0, 0});  // at exactly the distance it still acts
  int acted = 0;
  // Nine frames in a row contain exactly three whose number divides by 3, whatever number the
  // engine starts from.
  for (int i = 0; i < 9; ++i) {
    const Quat before = look->transform().rotation();
    eng.RunFrame();
    const bool changed = !(look->transform().rotation() == before);
    EXPECT_EQ(changed, eng.time().frameCount() % 3 == 0) << "frame " << eng.time().frameCount();
    if (changed && acted++ == 0) {
      // Checked on the first turn only, while the starting rotation is still the identity. The
      // share is 5/60, a twelfth of the way.
      const Quat want = Nlerp(Quat::Identity(), player->transform().rotation(), 5 * kDt);
      EXPECT_NEAR(QuatDot(look->transform().rotation(), want), 1, 1e-6f);
    }
  }
  EXPECT_EQ(acted, 3);
  EXPECT_EQ(look->transform().position(), Vec3::Zero());  // it turns, never moves
}

TEST(RotateMeTest, TheSpinIsAFixedStepPerFrameWhateverTheTimeScale) {
  TestEngine eng;
  RotateMe& r = eng.CreateObject("Wheel").AddComponent<RotateMe>();
  r.ySpeed = 10;
  eng.time().SetTimeScale(0.25f);
  // 9 frames × 10 degrees make the 90 below. If the time scale counted, the wheel would have
  // turned only 22.5.
  eng.RunFrames(9);
  EXPECT_NEAR(std::fabs(QuatDot(r.transform().rotation(), Quat::AngleAxis(90, Vec3::Up()))), 1,
              1e-5f);
}

struct ScrollCase {
  // The flags act on the opposite texture axis: x scrolls v upwards and y scrolls u backwards.
  // With both set the result is that of y alone.
  bool x, y;
  float u, v;  // offset per second of game time
};

class TextureOffsetTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(TextureOffsetTest, TheMaterialScrollsWithGameTimeAndTheHorizontalFlagWins) {
  const ScrollCase c = GetParam();
  TestEngine eng;
  texture_offset& t = eng.CreateObject("Road").AddComponent<texture_offset>();
  t.x = c.x;
  t.y = c.y;
  t.ThisMat = MakeMaterial("Water", Color::White());
  eng.RunSeconds(2.5);
  // The engine's own clock is used instead of 2.5, so rounding to whole frames does not disturb
  // the comparison.
  const float time = static_cast<float>(eng.time().time());
  EXPECT_NEAR(t.ThisMat->mainTextureOffset.x, c.u * time, 1e-5f);
  EXPECT_NEAR(t.ThisMat->mainTextureOffset.y, c.v * time, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Flags, TextureOffsetTest,
                         ::testing::Values(ScrollCase{true, false, 0, 0.2f},
                                           ScrollCase{false, true, -0.2f, 0},
                                           ScrollCase{true, true, -0.2f, 0},
                                           ScrollCase{false, false, 0, 0}));

class MyHeadLightTest : public ::testing::TestWithParam<int> {};

TEST_P(MyHeadLightTest, HeadlightsStayOnlyInTheNightModeAndGoWithTheirChildren) {
  const int mode = GetParam();
  TestEngine eng;
  // The level manager as its set-up leaves it: Instance set, Mode read from the store.
  GameObject& managerObj = eng.CreateObject("GameManager");
  // The manager object is left inactive, so the Mode and Instance assigned by hand here stand in
  // for its set-up.
  managerObj.SetActive(false);
  Game_Managar& manager = managerObj.AddComponent<Game_Managar>();
  manager.Mode = mode;
  Game_Managar::Instance = &manager;

  GameObject& lights = eng.CreateObject("Headlights");
  Ref<GameObject> beam = &eng.CreateObject("Beam", &lights);
  lights.AddComponent<MyHeadLight>();
  // A Ref turns false once its object is destroyed, so it can be tested after the frame, when the
  // plain reference may no longer be used.
  Ref<GameObject> lightsRef = &lights;
  eng.RunFrame();
  EXPECT_EQ(static_cast<bool>(lightsRef), mode == 0);
  EXPECT_EQ(static_cast<bool>(beam), mode == 0);
}

// Mode 0 keeps the headlights and modes 1 to 4 remove them.
INSTANTIATE_TEST_SUITE_P(Modes, MyHeadLightTest, ::testing::Values(0, 1, 2, 3, 4));

TEST(MyHeadLightNoManagerTest, WithoutALevelManagerTheHeadlightsStayAndItSaysSo) {
  TestEngine eng;
  // Instance is static and may still hold a manager from an earlier test, so it is cleared
  // explicitly.
  Game_Managar::Instance = nullptr;
  GameObject& lights = eng.CreateObject("Headlights");
  lights.AddComponent<MyHeadLight>();
  Ref<GameObject> lightsRef = &lights;
  eng.RunFrame();
  EXPECT_TRUE(lightsRef);
  EXPECT_TRUE(eng.log().Contains("MyHeadLight: no Game_Managar set up; headlights kept"));
}

TEST(CloseDemoTest, CloseDemoAsksThePlatformToQuit) {
  TestEngine eng;
  closedemo& c = eng.CreateObject("Quit").AddComponent<closedemo>();
  EXPECT_FALSE(eng.os().quitRequested());
  c.CloseDemo();
  EXPECT_TRUE(eng.os().quitRequested());
}

// ------------------------------------------------------------------------------- FPSDisplay

TEST(FPSDisplayTest, TheLabelShowsOneDecimalOfMillisecondsAndWholeFramesPerSecond) {
  // Milliseconds are rounded to one decimal and the rate to a whole number: 1/144 s is 6.94 ms,
  // shown as 6.9, and its inverse is 144.
  const std::pair<float, const char*> cases[] = {
      {1.0f / 60, "16.7 ms (60 fps)"},  {1.0f / 30, "33.3 ms (30 fps)"},
      {0.1f, "100.0 ms (10 fps)"},      {0.004f, "4.0 ms (250 fps)"},
      {1.0f / 144, "6.9 ms (144 fps)"},
  };
  for (const auto& [dt, text] : cases) EXPECT_EQ(FPSDisplay::FormatLabel(dt), text) << dt;
}

TEST(FPSDisplayTest, SmoothingFollowsRealFrameTimeWhateverTheTimeScale) {
  TestEngine eng;
  FPSDisplay& f = eng.CreateObject("Fps").AddComponent<FPSDisplay>();
  // With game time almost stopped, a label based on it would stay near zero, far from the real
  // 1/60 s expected below.
  eng.time().SetTimeScale(0.00001f);
  eng.RunFrame();
  // The average starts at 0 and takes in a tenth of the difference in each frame, so the first
  // frame gives a tenth of 1/60. After 300 more the rest has faded away.
  EXPECT_NEAR(f.deltaTime, kDt * 0.1f, 1e-7f);
  eng.RunFrames(300);
  EXPECT_NEAR(f.deltaTime, kDt, 1e-6f);
}

TEST(FPSDisplayTest, TheGuiPassDrawsOneTopLeftLabelSizedFromTheScreenHeight) {
  TestEngine eng;
  eng.runtime().graphics().screenWidth = 1280;
  eng.runtime().graphics().screenHeight = 720;
  FPSDisplay& f = eng.CreateObject("Fps").AddComponent<FPSDisplay>();
  eng.RunFrames(400);
  // Sets the average exactly, so the text does not hang on what the smoothing left over.
  f.deltaTime = 1.0f / 60;
  eng.RunFrame();  // smoothing towards the same 1/60 keeps the text
  const auto& labels = eng.runtime().gui().labels();
  // 401 frames have run by now, yet one label is expected: the list holds the latest pass and does
  // not pile up. ASSERT guards the front() below against an empty list.
  ASSERT_EQ(labels.size(), 1u);
  const Gui::Label& l = labels.front();
  EXPECT_EQ(l.text, "16.7 ms (60 fps)");
  EXPECT_EQ(l.rectPx, (Rect{0, 0, 1280, 14}));  // (2 × 720) / 100 = 14
  EXPECT_EQ(l.style.fontSize, 14);
  EXPECT_EQ(l.style.align, TextAlign::UpperLeft);
  EXPECT_EQ(l.style.textColor, (Color{236, 0, 220, 1}));
}

}  // namespace
}  // namespace bl::test
