// Moving objects, self-hiding panels and filling specification bars.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "presentation/ui_effects.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// ---------------------------------------------------------------------------- AnimatedObject

class AnimatedObjectTest : public ::testing::Test {
 protected:
  // Fields are scene values: set them while the object is still inactive.
  AnimatedObject& Make(bool rotating, bool moving, bool pingPong, Vec3 distance, float speed) {
    obj = &eng.CreateObject("Button");
    obj->SetActive(false);
    // Starting at x = 1 tells an offset from an absolute target: a moveDistance of 3 ends at 4,
    // not at 3.
    obj->transform().SetPosition({1, 0, 0});
    auto& anim = obj->AddComponent<AnimatedObject>();
    anim.isRotating = rotating;
    anim.rotationSpeed = {0, 2, 0};
    anim.isMoving = moving;
    anim.isPingPong = pingPong;
    anim.moveDistance = distance;
    anim.speed = speed;
    obj->SetActive(true);
    return anim;
  }
  float X() const { return obj->transform().position().x; }

  test::TestEngine eng;
  GameObject* obj = nullptr;
};

TEST_F(AnimatedObjectTest, SpinTurnsByTheSameAnglePerFrameWhateverTheFrameTime) {
  // Both frame times must give 10 frames x 2 degrees = 20 degrees, so the speed is per frame and
  // not per second.
  for (double frame : {1.0 / 60, 1.0 / 20}) {
    SCOPED_TRACE(frame);
    // A separate engine, because the fixture's own one has its frame time fixed when it is built.
    test::TestEngine local(frame);
    GameObject& o = local.CreateObject("Spinner");
    o.SetActive(false);
    auto& anim = o.AddComponent<AnimatedObject>();
    anim.isRotating = true;
    anim.rotationSpeed = {0, 2, 0};
    o.SetActive(true);
    local.RunFrames(10);
    EXPECT_NEAR(o.transform().rotation().EulerAngles().y, 20.0f, 1e-3f);
    EXPECT_EQ(o.transform().position(), Vec3::Zero());
  }
}

TEST_F(AnimatedObjectTest, GlideMovesAtItsSpeedAndStopsExactlyOnTheOffset) {
  Make(false, true, false, {3, 0, 0}, 6);
  eng.RunSeconds(0.25);
  // 1 + 6 x 0.25 = 2.5; the tolerance allows for about one frame of travel, which is 0.1 at 60
  // frames a second.
  EXPECT_NEAR(X(), 2.5f, 0.11f);
  eng.RunSeconds(1);
  // Compared exactly: the glide needs only 0.5 s, and the last step must land on the target and
  // not overshoot it.
  EXPECT_EQ(obj->transform().position(), Vec3(4, 0, 0));
}

TEST_F(AnimatedObjectTest, PingPongGlidesBackAndForthBetweenStartAndOffset) {
  Make(false, true, true, {3, 0, 0}, 6);
  // One leg of 3 units at speed 6 takes 0.5 s, so each check falls close to a turning point.
  eng.RunSeconds(0.5);
  EXPECT_NEAR(X(), 4, 0.15f);
  eng.RunSeconds(0.5);
  EXPECT_NEAR(X(), 1, 0.15f);
  eng.RunSeconds(0.5);
  EXPECT_NEAR(X(), 4, 0.15f);
}

TEST_F(AnimatedObjectTest, FlagCombinationsThatCannotMoveLeaveTheObjectWhereItIs) {
  struct Case {
    const char* what;
    bool moving, pingPong;
    Vec3 distance;
  };
  // Exact comparison below also catches a position spoiled by dividing by the zero length of the
  // second case.
  for (Case c : {Case{"ping-pong without moving", false, true, {3, 0, 0}},
                 Case{"zero offset with ping-pong", true, true, {0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    // Make points obj at a new object each round, so the old one is destroyed before the next
    // round.
    Make(false, c.moving, c.pingPong, c.distance, 6);
    eng.RunSeconds(1);
    EXPECT_EQ(obj->transform().position(), Vec3(1, 0, 0));
    EXPECT_EQ(obj->transform().rotation(), Quat::Identity());
    Destroy(obj);
    eng.RunFrame();
  }
}

TEST_F(AnimatedObjectTest, SwitchedOffHalfwayItStopsAndOnAgainItGlidesFromWhereItStood) {
  auto& anim = Make(false, true, false, {3, 0, 0}, 6);
  eng.RunSeconds(0.25);
  float stoppedAt = X();
  anim.SetEnabled(false);
  // Switching off takes the step out of OnAnimate at once, without waiting for a frame.
  EXPECT_TRUE(anim.OnAnimate.empty());
  eng.RunSeconds(0.5);
  EXPECT_EQ(X(), stoppedAt);

  anim.SetEnabled(true);
  // Both ends are recomputed during SetEnabled, before any frame runs. Stopped near 2.5, the
  // object now heads for about 5.5 and not for the old target of 4.
  EXPECT_EQ(anim.startPosition, Vec3(stoppedAt, 0, 0));
  EXPECT_EQ(anim.targetPosition, Vec3(stoppedAt + 3, 0, 0));
  eng.RunSeconds(1);
  EXPECT_FLOAT_EQ(X(), stoppedAt + 3);
}

// ---------------------------------------------------------------------------- hiding panels

TEST(HidingPanelsTest, FadeDisableHidesItsObjectWhenCalled) {
  test::TestEngine eng;
  GameObject& panel = eng.CreateObject("Flash");
  auto& fade = panel.AddComponent<FadeDisable>();
  // A frame alone must not hide the panel; only the call does.
  eng.RunFrame();
  EXPECT_TRUE(panel.activeSelf());
  fade.EnableFalse();
  EXPECT_FALSE(panel.activeSelf());
}

TEST(HidingPanelsTest, EnableFalseAfterDelayHidesItsObjectAfterEachActivation) {
  test::TestEngine eng;
  GameObject& panel = eng.CreateObject("CollisionRedFade");
  panel.SetActive(false);
  panel.AddComponent<EnableFalseAfterDelay>().delay = 1.5f;

  // The second round shows that the delay starts afresh on each activation and is not used up by
  // the first. The checks at 1.4 and 1.6 s enclose the 1.5 s.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    panel.SetActive(true);
    eng.RunSeconds(1.4);
    EXPECT_TRUE(panel.activeSelf());
    eng.RunSeconds(0.2);
    EXPECT_FALSE(panel.activeSelf());
  }

  // The delay is game time: at half speed it takes twice as long.
  eng.time().SetTimeScale(0.5f);
  panel.SetActive(true);
  // 1.5 s of game time at half speed is 3 s of real time, enclosed by 2.9 and 3.1 s.
  eng.RunSeconds(2.9);
  EXPECT_TRUE(panel.activeSelf());
  eng.RunSeconds(0.2);
  EXPECT_FALSE(panel.activeSelf());
}

// ---------------------------------------------------------------- Animate_Specification_Slider

class SpecificationBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar = &eng.CreateObject("SpeedBar");
    slider = &bar->AddComponent<UiSlider>();
    anim = &bar->AddComponent<Animate_Specification_Slider>();
  }
  // The slider's value is the target, so it must be set before AnimateNow, which reads it and
  // empties the bar.
  void Fill(float value) {
    slider->SetValue(value);
    anim->AnimateNow();
  }

  test::TestEngine eng;
  GameObject* bar = nullptr;
  UiSlider* slider = nullptr;
  Animate_Specification_Slider* anim = nullptr;
};

TEST_F(SpecificationBarTest, TheBarFillsSlowlyFirstThenInARushAndStopsJustPastItsValue) {
  Fill(0.75f);
  // The bar is emptied inside the call, before any frame has run.
  EXPECT_EQ(slider->value(), 0);
  eng.RunSeconds(0.05);
  EXPECT_EQ(slider->value(), 0);  // the first 0.1 s nothing moves
  eng.RunSeconds(0.2);
  float early = slider->value();
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 0.2f);
  eng.RunSeconds(3);
  EXPECT_GE(slider->value(), 0.75f);
  // The fill stops after the step that reaches the value, so it may end slightly above 0.75 but by
  // less than 0.01.
  EXPECT_LT(slider->value(), 0.76f);
  EXPECT_EQ(anim->RunningSequenceCount("StartAnim"), 0);  // every run has ended by itself
}

TEST_F(SpecificationBarTest, ABarSetToZeroStaysEmpty) {
  Fill(0);
  eng.RunSeconds(1);
  EXPECT_EQ(slider->value(), 0);
}

TEST_F(SpecificationBarTest, ABarOnAnInactiveObjectIsEmptiedAndLeftEmpty) {
  // On an inactive object the call still empties the bar but starts no run, and activating the
  // object later does not make up for it.
  bar->SetActive(false);
  Fill(0.6f);
  EXPECT_EQ(slider->value(), 0);
  bar->SetActive(true);
  eng.RunSeconds(1);
  EXPECT_EQ(slider->value(), 0);
}

TEST_F(SpecificationBarTest, CallingAgainDuringAFillRestartsFromZeroTowardsTheNewValue) {
  Fill(0.9f);
  eng.RunSeconds(0.2);
  ASSERT_GT(slider->value(), 0);
  ASSERT_LT(slider->value(), 0.9f);
  // The first run must end here; if it went on, it would carry the bar past 0.31 towards 0.9.
  Fill(0.3f);
  EXPECT_EQ(slider->value(), 0);
  eng.RunSeconds(2);
  EXPECT_GE(slider->value(), 0.3f);
  EXPECT_LT(slider->value(), 0.31f);
}

TEST_F(SpecificationBarTest, TheFillNeverPassesTheSlidersMaximum) {
  Fill(1);
  eng.RunSeconds(3);
  // At the top of the range the small overshoot seen with other values is cut off at 1.
  EXPECT_FLOAT_EQ(slider->value(), 1);
}

}  // namespace
}  // namespace bl
