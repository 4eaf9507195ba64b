// Animator state: plays, history, parameters, default state and state-end events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animation.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Gives each test one animator with three states of known length: a looping one of 2 s and two
// that end, after 1 s and 0.5 s. The tests play them, advance the engine's clock and count the end
// callbacks.
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    anim = &eng.CreateObject("Guard").AddComponent<Animator>();
    anim->AddState("Idle", 2.0f, true);
    anim->AddState("Wave", 1.0f);
    anim->AddState("Walk", 0.5f);
  }
  test::TestEngine eng;
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, PlayRecordsTheStateItsStartAndTheHistory) {
  // Moves the clock away from 0, so a start time that was never recorded would not pass as
  // correct.
  eng.RunSeconds(1);
  anim->Play("Wave");
  anim->Play("Walk");
  anim->Play("Wave");
  EXPECT_EQ(anim->currentState(), "Wave");
  EXPECT_DOUBLE_EQ(anim->currentStartedAt(), eng.time().time());
  // Plays replaced within the same frame stay in the history, in order and with repeats.
  EXPECT_EQ(anim->playHistory(), (std::vector<std::string>{"Wave", "Walk", "Wave"}));
  EXPECT_EQ(anim->playCount("Wave"), 2);
  EXPECT_EQ(anim->playCount("Idle"), 0);
}

TEST_F(AnimatorTest, AStateEndFiresOnceWhenANonLoopingStateRunsOut) {
  int ends = 0;
  anim->OnStateEnd("Wave", [&] { ++ends; });
  eng.RunFrame();
  anim->Play("Wave");
  eng.RunSeconds(0.9);
  EXPECT_EQ(ends, 0);
  EXPECT_LT(anim->currentNormalizedTime(), 1);
  eng.RunSeconds(0.2);
  EXPECT_EQ(ends, 1);
  // 1.1 s into a state of 1 s, the value stays at 1 and does not run on to 1.1.
  EXPECT_FLOAT_EQ(anim->currentNormalizedTime(), 1);
  eng.RunSeconds(3);
  EXPECT_EQ(ends, 1);
  anim->Play("Wave");  // a new run ends again
  eng.RunSeconds(1.1);
  EXPECT_EQ(ends, 2);
}

TEST_F(AnimatorTest, StateEndsRunInScaledTimeAndNeverForLoopingStates) {
  int waveEnds = 0, idleEnds = 0;
  anim->OnStateEnd("Wave", [&] { ++waveEnds; });
  anim->OnStateEnd("Idle", [&] { ++idleEnds; });
  eng.RunFrame();
  anim->Play("Wave");
  eng.time().SetTimeScale(0);
  // Three times the state's length in real time, but no scaled time passes, so the end is still to
  // come.
  eng.RunSeconds(3);
  EXPECT_EQ(waveEnds, 0);
  eng.time().SetTimeScale(1);
  eng.RunSeconds(1.1);
  EXPECT_EQ(waveEnds, 1);
  anim->Play("Idle");
  eng.RunSeconds(10);
  EXPECT_EQ(idleEnds, 0);
  // 10 s over a 2 s loop is about 5; a looping state keeps counting whole rounds and does not fall
  // back to 0.
  EXPECT_GT(anim->currentNormalizedTime(), 4);
}

TEST_F(AnimatorTest, AnEndCallbackCanChainTheNextState) {
  std::vector<std::string> order;
  anim->OnStateEnd("Wave", [&] {
    order.push_back("wave ended");
    // Starts a new state from inside the end event of the old one. That state must get its own
    // end: 1 s + 0.5 s = 1.5 s, within the 1.7 s run.
    anim->Play("Walk");
  });
  anim->OnStateEnd("Walk", [&] { order.push_back("walk ended"); });
  eng.RunFrame();
  anim->Play("Wave");
  eng.RunSeconds(1.7);
  EXPECT_EQ(order, (std::vector<std::string>{"wave ended", "walk ended"}));
}

TEST_F(AnimatorTest, AStartOffsetShortensTheRun) {
  int ends = 0;
  anim->OnStateEnd("Wave", [&] { ++ends; });
  eng.RunFrame();
  // The 0.5 is a fraction of the state's length, so half of the 1 s remains and the end comes
  // before 0.55 s.
  anim->Play("Wave", 0, 0.5f);
  EXPECT_FLOAT_EQ(anim->currentNormalizedStart(), 0.5f);
  eng.RunSeconds(0.55);
  EXPECT_EQ(ends, 1);
}

TEST_F(AnimatorTest, ADisabledAnimatorHoldsItsEnd) {
  int ends = 0;
  anim->OnStateEnd("Wave", [&] { ++ends; });
  eng.RunFrame();
  anim->Play("Wave");
  anim->SetEnabled(false);
  // Twice the state's length passes without the event while the animator is off.
  eng.RunSeconds(2);
  EXPECT_EQ(ends, 0);
}

TEST_F(AnimatorTest, TheDefaultStatePlaysEachTimeTheAnimatorBecomesLive) {
  GameObject& border = eng.CreateObject("Border");
  border.SetActive(false);
  Animator& a = border.AddComponent<Animator>();
  // Set while the object is inactive, so nothing plays until it is activated.
  a.defaultState = "UIBorderIn";
  EXPECT_EQ(a.currentState(), "");
  border.SetActive(true);
  EXPECT_EQ(a.currentState(), "UIBorderIn");
  eng.RunSeconds(1);
  a.Play("UIBorderOut");
  border.SetActive(false);
  border.SetActive(true);
  // Going live again replaces the state left playing with the default one and restarts its time,
  // while the play count carries on.
  EXPECT_EQ(a.currentState(), "UIBorderIn");
  EXPECT_DOUBLE_EQ(a.currentStartedAt(), eng.time().time());
  EXPECT_EQ(a.playCount("UIBorderIn"), 2);
}

TEST_F(AnimatorTest, BoolParametersReadBackAndDefaultToFalse) {
  EXPECT_FALSE(anim->GetBool("Open"));
  anim->SetBool("Open", true);
  EXPECT_TRUE(anim->GetBool("Open"));
  // Names are case sensitive, and one that was never set reads as false.
  EXPECT_FALSE(anim->GetBool("open"));
  anim->SetBool("Open", false);
  EXPECT_FALSE(anim->GetBool("Open"));
}

TEST_F(AnimatorTest, AnUndeclaredStateIsRecordedWithALogLineAndNeverEnds) {
  int ends = 0;
  anim->OnStateEnd("Dance", [&] { ++ends; });
  // The name was never added, so the animator has no length for it. It still becomes the current
  // state, but no end can follow.
  anim->Play("Dance");
  EXPECT_EQ(anim->currentState(), "Dance");
  EXPECT_TRUE(eng.LogHas("no state \"Dance\""));
  eng.RunSeconds(5);
  EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace bl
