// Timed step sequences and delayed calls.
#include <gtest/gtest.h>

#include "platform/sequence.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::TestEngine;
using Steps = std::vector<std::string>;

// Defines the sequences; may run them itself or hand them to another runner.
class Stepper : public Component {
 public:
  // Filled by the sequences this component defines, whichever component runs them, so tests must
  // read it from the definer while that still exists.
  Steps steps;
  // Arguments are taken by value because a coroutine keeps its own copies of them across waits; a
  // reference could outlive the temporary it was given. The tag is recorded once, after the last
  // of the frame waits.
  Sequence Frames(std::string tag, int frames) {
    for (int i = 0; i < frames; ++i) co_await NextFrame();
    steps.push_back(tag);
  }
  Sequence EndOfFrames(std::string tag, int count) {
    for (int i = 0; i < count; ++i) {
      co_await EndOfFrame();
      steps.push_back(tag + ":" + std::to_string(i));
    }
  }
  // So long a wait that in these tests it ends only by being stopped.
  Sequence Sleep() { co_await Wait(1e9); }
  Sequence Run(std::string tag, double wait) {
    steps.push_back(tag + ":0");
    co_await Wait(wait);
    steps.push_back(tag + ":1");
  }
  Sequence RunReal(std::string tag, double wait) {
    steps.push_back(tag + ":0");
    co_await WaitReal(wait);
    steps.push_back(tag + ":1");
  }
  // Records before it waits, so number 0 appears inside StartSequence and number n after n
  // resumes.
  Sequence Ticker(std::string tag) {
    for (int i = 0;; ++i) {
      steps.push_back(tag + ":" + std::to_string(i));
      co_await NextFrame();
    }
  }
  // Has to be started under this very name, since it stops itself by name. The current step still
  // runs on to its next wait; "after" would show that it was resumed in spite of the stop.
  Sequence StopsItself() {
    steps.push_back("before");
    StopSequences("StopsItself");
    co_await NextFrame();
    steps.push_back("after");
  }
  Sequence DeactivatesItself() {
    steps.push_back("before");
    gameObject().SetActive(false);
    co_await NextFrame();
    steps.push_back("after");
  }
  // Dereferencing an empty target throws, and it does so in the second step, when the engine
  // resumes the sequence, not inside StartSequence.
  Sequence Throws(Ref<GameObject> target) {
    steps.push_back("before");
    co_await NextFrame();
    target->SetActive(false);
    steps.push_back("after");
  }
};

// Members are initialized in the order of declaration, and each needs the one before it: engine,
// object, component.
struct Rig {
  TestEngine eng;
  GameObject& obj = eng.CreateObject("Runner");
  Stepper& s = obj.AddComponent<Stepper>();
};

TEST(CoreSequence, TheFirstStepRunsAtOnceAndTheRestWhenTheScaledWaitIsOver) {
  Rig r;
  ASSERT_TRUE(r.s.StartSequence("Run", r.s.Run("a", 1.5)));
  EXPECT_EQ(r.s.steps, (Steps{"a:0"}));
  EXPECT_EQ(r.s.RunningSequenceCount("Run"), 1);
  r.eng.RunFrames(89);
  EXPECT_EQ(r.s.steps.size(), 1u);
  r.eng.RunFrame();  // 90 frames of 1/60 s
  EXPECT_EQ(r.s.steps, (Steps{"a:0", "a:1"}));
  EXPECT_EQ(r.s.RunningSequenceCount("Run"), 0);
  EXPECT_EQ(r.eng.runtime().runnerCount(), 0u);
}

struct TimeScaleCase {
  float timeScale;
  bool real;
  bool resumesAfterOneSecond;
};

class CoreSequenceTimeScale : public ::testing::TestWithParam<TimeScaleCase> {};

TEST_P(CoreSequenceTimeScale, ScaledWaitsHoldUnderATinyTimeScaleAndRealWaitsDoNot) {
  const auto& c = GetParam();
  Rig r;
  r.eng.time().SetTimeScale(c.timeScale);
  r.s.StartSequence("Run", c.real ? r.s.RunReal("a", 1) : r.s.Run("a", 1));
  // The 59 frames stop just short of one second, and the single frame after them completes it.
  r.eng.RunFrames(59);
  EXPECT_EQ(r.s.steps.size(), 1u);
  r.eng.RunSeconds(1.0 / 60);
  EXPECT_EQ(r.s.steps.size(), c.resumesAfterOneSecond ? 2u : 1u);
  // Even 61 s of frames at scale 0.00001 add up to only 0.00061 s of scaled time, far below the 1
  // s wait. In the cases that resumed, the count stays at 2 because the sequence has ended.
  r.eng.RunSeconds(60);
  EXPECT_EQ(r.s.steps.size(), c.resumesAfterOneSecond ? 2u : 1u);
}

// The last case is the control: at normal scale the scaled wait ends on time like a real one.
INSTANTIATE_TEST_SUITE_P(Cases, CoreSequenceTimeScale,
                         ::testing::Values(TimeScaleCase{0.0f, false, false},
                                           TimeScaleCase{0.00001f, false, false},
                                           TimeScaleCase{0.0f, true, true},
                                           TimeScaleCase{0.00001f, true, true},
                                           TimeScaleCase{1.0f, false, true}));

TEST(CoreSequence, NextFrameResumesOncePerFrameAfterTheUpdates) {
  Rig r;
  auto& probe = r.obj.AddComponent<test::RecordingComponent>();
  int frameOfFirstTick = -1;
  r.s.StartSequence("Ticker", r.s.Ticker("t"));
  EXPECT_EQ(r.s.steps, (Steps{"t:0"}));
  probe.onUpdate = [&] {
    // Despite its name the variable holds how many steps were recorded by the first update. 1
    // means only "t:0" from the start was there, so sequences are resumed after the updates.
    if (frameOfFirstTick < 0) frameOfFirstTick = static_cast<int>(r.s.steps.size());
  };
  r.eng.RunFrames(3);
  EXPECT_EQ(frameOfFirstTick, 1) << "the tick of frame 1 comes after its updates";
  EXPECT_EQ(r.s.steps, (Steps{"t:0", "t:1", "t:2", "t:3"}));
}

TEST(CoreSequence, AWaitBegunInAFrameIsNeverResumedInThatFramesSequencePhase) {
  TestEngine eng;
  auto& s = eng.CreateObject("Runner").AddComponent<Stepper>();
  auto& starter = eng.CreateObject("Starter").AddComponent<test::RecordingComponent>();
  starter.onUpdate = [&] {
    // Started during the updates, ahead of the same frame's sequence phase. The zero wait is due
    // at once, yet it must not be picked up until the next frame.
    if (starter.updates == 1) s.StartSequence("Run", s.Run("zero", 0));
  };
  eng.RunFrame();
  EXPECT_EQ(s.steps, (Steps{"zero:0"}));
  eng.RunFrame();
  EXPECT_EQ(s.steps, (Steps{"zero:0", "zero:1"}));
}

TEST(CoreSequence, DeactivatingTheRunnersObjectOrAnAncestorEndsItsSequences) {
  for (bool viaAncestor : {false, true}) {
    TestEngine eng;
    auto& parent = eng.CreateObject("Parent");
    auto& obj = eng.CreateObject("Runner", &parent);
    auto& s = obj.AddComponent<Stepper>();
    s.StartSequence("Ticker", s.Ticker("t"));
    eng.RunFrame();
    (viaAncestor ? parent : obj).SetActive(false);
    // The count drops at once, without a frame in between. Switching the object on again must not
    // revive the sequence, so the steps end at the one from the frame run above.
    EXPECT_EQ(s.RunningSequenceCount("Ticker"), 0);
    (viaAncestor ? parent : obj).SetActive(true);
    eng.RunFrames(3);
    EXPECT_EQ(s.steps, (Steps{"t:0", "t:1"})) << "via ancestor: " << viaAncestor;
  }
}

TEST(CoreSequence, SwitchingTheRunnerOffDoesNotEndItsSequences) {
  Rig r;
  r.s.StartSequence("Ticker", r.s.Ticker("t"));
  r.s.SetEnabled(false);
  r.eng.RunFrames(2);
  EXPECT_EQ(r.s.steps, (Steps{"t:0", "t:1", "t:2"}));
}

TEST(CoreSequence, DestroyingTheRunnersObjectEndsItsSequences) {
  TestEngine eng;
  Steps steps;
  auto& definer = eng.CreateObject("Definer").AddComponent<Stepper>();
  auto& runnerObj = eng.CreateObject("Runner");
  auto& runner = runnerObj.AddComponent<test::QuietComponent>();
  runner.StartSequence("Ticker", definer.Ticker("t"));
  eng.RunFrame();
  Destroy(&runnerObj);
  eng.RunFrames(3);  // the first of these still ticks: destroys land at the end of the frame
  EXPECT_EQ(definer.steps, (Steps{"t:0", "t:1", "t:2"}));
  EXPECT_EQ(eng.runtime().runnerCount(), 0u);
}

TEST(CoreSequence, DestroyingTheDefinersObjectEndsTheSequenceOnAnotherRunner) {
  TestEngine eng;
  auto& definerObj = eng.CreateObject("Definer");
  auto& definer = definerObj.AddComponent<Stepper>();
  auto& runner = eng.CreateObject("Runner").AddComponent<test::QuietComponent>();
  runner.StartSequence("Ticker", definer.Ticker("t"));
  EXPECT_EQ(runner.RunningSequenceCount("Ticker"), 1);
  EXPECT_EQ(definer.RunningSequenceCount("Ticker"), 0) << "it runs on the runner";
  eng.RunFrame();
  // The definer and its steps vanish with the object, so the end is checked through the handle,
  // the runner's count and the absence of errors.
  Ref<Stepper> definerRef(&definer);
  Destroy(&definerObj);
  eng.RunFrames(3);  // the first of these still ticks: destroys land at the end of the frame
  EXPECT_FALSE(definerRef);
  EXPECT_EQ(runner.RunningSequenceCount("Ticker"), 0);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST(CoreSequence, ASequenceWhoseDefinerIsDestroyedEndsThenWhateverItIsWaitingFor) {
  TestEngine eng;
  auto& definerObj = eng.CreateObject("Definer");
  auto& definer = definerObj.AddComponent<Stepper>();
  auto& runner = eng.CreateObject("Runner").AddComponent<test::QuietComponent>();
  runner.StartSequence("Run", definer.Run("long", 5));
  eng.RunFrame();
  Destroy(&definerObj);
  eng.RunFrame();  // the destroy lands at the end of this frame
  EXPECT_EQ(runner.RunningSequenceCount("Run"), 0);
  // The sequence has already ended, but its runner is only taken out in the next pass.
  eng.RunFrame();
  EXPECT_EQ(eng.runtime().runnerCount(), 0u) << "not kept until its 5 s wait is over";
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST(CoreSequence, StopByNameEndsEveryRunOfThatNameOnly) {
  Rig r;
  r.s.StartSequence("A", r.s.Ticker("a1"));
  r.s.StartSequence("A", r.s.Ticker("a2"));
  r.s.StartSequence("B", r.s.Ticker("b"));
  EXPECT_EQ(r.s.RunningSequenceCount("A"), 2);
  r.eng.RunFrame();
  r.s.StopSequences("A");
  EXPECT_EQ(r.s.RunningSequenceCount("A"), 0);
  EXPECT_EQ(r.s.RunningSequenceCount("B"), 1);
  r.eng.RunFrame();
  EXPECT_EQ(r.s.steps, (Steps{"a1:0", "a2:0", "b:0", "a1:1", "a2:1", "b:1", "b:2"}));
  r.s.StopAllSequences();
  EXPECT_EQ(r.s.RunningSequenceCount("B"), 0);
}

TEST(CoreSequence, TwoRunsOfOneSequenceSideBySideKeepTheirOwnArguments) {
  Rig r;
  r.s.StartSequence("Run", r.s.Run("short", 0.5));
  r.s.StartSequence("Run", r.s.Run("long", 1.0));
  r.eng.RunSeconds(0.5);
  EXPECT_EQ(r.s.steps, (Steps{"short:0", "long:0", "short:1"}));
  r.eng.RunSeconds(0.5);
  EXPECT_EQ(r.s.steps, (Steps{"short:0", "long:0", "short:1", "long:1"}));
}

TEST(CoreSequence, StartingOnAnInactiveObjectLogsAndRunsNothing) {
  Rig r;
  r.obj.SetActive(false);
  // Calling Run only creates the sequence; its body doesn't begin until StartSequence accepts it,
  // so a refused start records not even "a:0".
  EXPECT_FALSE(r.s.StartSequence("Run", r.s.Run("a", 1)));
  EXPECT_TRUE(r.s.steps.empty());
  EXPECT_TRUE(r.eng.log().Contains(
      "Coroutine 'Run' couldn't be started because the game object 'Runner' is inactive"));
  EXPECT_EQ(r.s.RunningSequenceCount("Run"), 0);
}

TEST(CoreSequence, ASequenceCanStopItselfOrDeactivateItsRunnerMidStep) {
  Rig r;
  r.s.StartSequence("StopsItself", r.s.StopsItself());
  r.eng.RunFrames(2);
  EXPECT_EQ(r.s.steps, (Steps{"before"}));
  r.s.steps.clear();
  r.s.StartSequence("DeactivatesItself", r.s.DeactivatesItself());
  // The object was switched off inside the call above. It is made active again so that a missing
  // "after" proves the sequence ended and wasn't merely held back.
  r.obj.SetActive(true);
  r.eng.RunFrames(2);
  EXPECT_EQ(r.s.steps, (Steps{"before"}));
  EXPECT_EQ(r.eng.runtime().runnerCount(), 0u);
}

TEST(CoreSequence, AnErrorInAStepIsLoggedAndEndsOnlyThatSequence) {
  Rig r;
  // Both sequences share a runner. The error comes in the first frame, ahead of the ticker's turn,
  // which still records "t:1" in that frame.
  r.s.StartSequence("Throws", r.s.Throws(Ref<GameObject>()));
  r.s.StartSequence("Ticker", r.s.Ticker("t"));
  r.eng.RunFrames(2);
  EXPECT_EQ(r.s.steps, (Steps{"before", "t:0", "t:1", "t:2"}));
  EXPECT_TRUE(r.eng.LogHas("error: sequence 'Throws' of 'Runner': dereferenced an empty handle"));
  EXPECT_EQ(r.s.RunningSequenceCount("Throws"), 0);
}

TEST(CoreSequence, RunnersResumeInTheOrderTheirFirstSequenceStarted) {
  TestEngine eng;
  auto& definer = eng.CreateObject("Definer").AddComponent<Stepper>();
  auto& second = eng.CreateObject("Second").AddComponent<test::QuietComponent>();
  auto& first = eng.CreateObject("First").AddComponent<test::QuietComponent>();
  first.StartSequence("Run", definer.Run("first", 0.1));
  second.StartSequence("Run", definer.Run("second", 0.1));
  eng.RunSeconds(0.2);
  EXPECT_EQ(definer.steps, (Steps{"first:0", "second:0", "first:1", "second:1"}));
}

TEST(CoreSequence, RunnersResumeInRunnerOrderWhateverEachWaitsFor) {
  // Due in the same frame: 0.1 s of scaled time, 0.1 s of real time, six frames.
  TestEngine eng;
  auto& definer = eng.CreateObject("Definer").AddComponent<Stepper>();
  auto& frames = eng.CreateObject("Frames").AddComponent<test::QuietComponent>();
  auto& scaled = eng.CreateObject("Scaled").AddComponent<test::QuietComponent>();
  auto& real = eng.CreateObject("Real").AddComponent<test::QuietComponent>();
  frames.StartSequence("F", definer.Frames("frames", 6));
  scaled.StartSequence("S", definer.Run("scaled", 0.1));
  real.StartSequence("R", definer.RunReal("real", 0.1));
  // Drops "scaled:0" and "real:0", recorded when the sequences started; Frames records nothing
  // that early.
  definer.steps.clear();
  eng.RunFrames(5);
  EXPECT_TRUE(definer.steps.empty());
  eng.RunFrame();
  EXPECT_EQ(definer.steps, (Steps{"frames", "scaled:1", "real:1"}));
}

// A runner keeps its place in the resume order while it has a sequence; once its last one has
// ended, the next pass takes it out, and a sequence started after that puts it at the back.
struct PlaceCase {
  const char* name;
  bool restartBeforeNextPass;  // stopped and restarted between two frames
  Steps expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaceCase; failures then show the name in place of raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class CoreSequencePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CoreSequencePlace, ARunnerKeepsItsPlaceOnlyWhileItHasASequence) {
  const auto& c = GetParam();
  TestEngine eng;
  auto& definer = eng.CreateObject("Definer").AddComponent<Stepper>();
  auto& first = eng.CreateObject("First").AddComponent<test::QuietComponent>();
  auto& second = eng.CreateObject("Second").AddComponent<test::QuietComponent>();
  first.StartSequence("Old", definer.Sleep());
  second.StartSequence("B", definer.Frames("second", 3));
  eng.RunFrame();
  first.StopSequences("Old");
  if (!c.restartBeforeNextPass) eng.RunFrame();  // its turn in this pass takes it out
  // The waits are chosen so that both finish in the third frame. Restarted at once, "first" waits
  // for frames 2 and 3 and keeps the front place; restarted after the extra pass, it waits for
  // frame 3 alone and comes behind "second".
  first.StartSequence("New", definer.Frames("first", c.restartBeforeNextPass ? 2 : 1));
  eng.RunFrames(c.restartBeforeNextPass ? 2 : 1);
  EXPECT_EQ(definer.steps, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreSequencePlace,
    ::testing::Values(PlaceCase{"restarted before the next pass", true, {"first", "second"}},
                      PlaceCase{"restarted after a pass", false, {"second", "first"}}));

TEST(CoreSequence, AnEndOfFrameWaitBegunAtTheEndOfAFrameResumesAtTheEndOfTheNext) {
  Rig r;
  // If a wait begun in the end-of-frame phase were served in the same phase, the loop would record
  // all three steps in the first frame.
  r.s.StartSequence("E", r.s.EndOfFrames("e", 3));
  r.eng.RunFrame();
  EXPECT_EQ(r.s.steps, (Steps{"e:0"}));
  r.eng.RunFrames(2);
  EXPECT_EQ(r.s.steps, (Steps{"e:0", "e:1", "e:2"}));
}

TEST(CoreSequence, TimedWaitsOfStoppedSequencesDoNotPileUp) {
  TestEngine eng;
  std::vector<Stepper*> sleepers;
  for (int i = 0; i < 1000; ++i)
    sleepers.push_back(&eng.CreateObject("Sleeper").AddComponent<Stepper>());
  for (int round = 0; round < 20; ++round) {
    // 20 rounds of 1000 starts make 20000 waits of 1e9 s. If stopped ones stayed until due, the
    // timers would number about 20000; the bound below allows no more than one round's worth.
    for (Stepper* s : sleepers) s->StartSequence("Sleep", s->Sleep());
    eng.RunFrame();
    for (Stepper* s : sleepers) s->StopAllSequences();
  }
  // Gives the runners stopped in the last round the pass that takes them out.
  eng.RunFrame();
  EXPECT_LE(eng.runtime().timerCount(), 1000u);
  EXPECT_EQ(eng.runtime().runnerCount(), 0u);
}

// ------------------------------------------------------------------------------ delayed calls

TEST(CoreInvoke, DelayedCallsRunOnceWhenDueInDueThenScheduleOrder) {
  Rig r;
  Steps calls;
  // The latest call is scheduled first to show that due time decides; "Early" and "Early2" are due
  // together, so between them the order of scheduling does.
  r.s.Invoke("Late", 0.5, [&] { calls.push_back("late"); });
  r.s.Invoke("Early", 0.25, [&] { calls.push_back("early"); });
  r.s.Invoke("Early2", 0.25, [&] { calls.push_back("early2"); });
  EXPECT_EQ(r.s.PendingInvokeCount("Early"), 1);
  r.eng.RunSeconds(0.25);
  EXPECT_EQ(calls, (Steps{"early", "early2"}));
  // 15 frames made 0.25 s; 14 more reach frame 29, one short of the 30 that 0.5 s needs.
  r.eng.RunFrames(14);
  EXPECT_EQ(calls.size(), 2u);
  r.eng.RunFrame();
  EXPECT_EQ(calls, (Steps{"early", "early2", "late"}));
  r.eng.RunSeconds(2);
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(r.s.PendingInvokeCount("Late"), 0);
}

TEST(CoreInvoke, DelayedCallsRunOnInactiveObjectsAndSwitchedOffComponents) {
  Rig r;
  int called = 0;
  r.s.Invoke("A", 0.1, [&] { ++called; });
  r.s.Invoke("B", 0.1, [&] { ++called; });
  r.s.SetEnabled(false);
  r.obj.SetActive(false);
  r.eng.RunSeconds(0.1);
  EXPECT_EQ(called, 2);
}

TEST(CoreInvoke, DestroyingTheComponentCancelsItsDelayedCalls) {
  Rig r;
  int called = 0;
  r.s.Invoke("A", 0.1, [&] { ++called; });
  Destroy(&r.obj);
  // The destroy lands at the end of this frame, well before the 0.1 s are over, so the call is
  // cancelled while still waiting.
  r.eng.RunFrame();
  EXPECT_EQ(r.eng.runtime().pendingInvokeCount(), 0u);
  r.eng.RunSeconds(1);
  EXPECT_EQ(called, 0);
}

TEST(CoreInvoke, DelayedCallsWaitInScaledTimeAndACallScheduledByOneWaitsForALaterPass) {
  Rig r;
  int called = 0;
  r.eng.time().SetTimeScale(0);
  r.s.Invoke("A", 0.1, [&] {
    ++called;
    // Due at once, but not run in the pass that is running its scheduler; otherwise called would
    // already be 2 after the 0.1 s.
    r.s.Invoke("Again", 0, [&] { ++called; });
  });
  r.eng.RunSeconds(5);
  EXPECT_EQ(called, 0);
  r.eng.time().SetTimeScale(1);
  r.eng.RunSeconds(0.1);
  EXPECT_EQ(called, 1);
  r.eng.RunFrame();
  EXPECT_EQ(called, 2);
}

TEST(CoreInvoke, AnErrorInADelayedCallIsLogged) {
  Rig r;
  // The exception is caught around the call and logged under the object's name, not the call's,
  // and RunFrame returns normally.
  r.s.Invoke("A", 0, [] { throw std::runtime_error("boom"); });
  r.eng.RunFrame();
  EXPECT_TRUE(r.eng.LogHas("error: Invoke of 'Runner': boom"));
}

}  // namespace
}  // namespace bl
