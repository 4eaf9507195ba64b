// Lifecycle order, per-frame lists and frame order of the runtime.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sequence.h"
#include "platform/vehicle.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::Journal;
using test::QuietComponent;
using test::RecordingComponent;
using test::TestEngine;

// Only the entries of `hook`, in order.
Journal Only(const Journal& j, std::string_view hook) {
  // Matches by suffix and needs at least one character before the hook. With hook "OnUpdate",
  // "a.OnUpdate" is kept, while "a.OnLateUpdate" is not, since its last eight characters are
  // "teUpdate".
  Journal out;
  for (const auto& e : j)
    if (e.size() > hook.size() && e.compare(e.size() - hook.size(), hook.size(), hook) == 0)
      out.push_back(e);
  return out;
}

// A missing entry gives j.size(), which compares as later than any entry that is present.
size_t IndexOf(const Journal& j, std::string_view entry) {
  return static_cast<size_t>(std::find(j.begin(), j.end(), entry) - j.begin());
}

// Set-up and enable are recorded inside AddComponent itself, before any frame runs. The second
// frame adds one more update but no second start.
TEST(CoreLifecycle, AComponentAddedToAnActiveObjectIsSetUpAtOnceAndStartedNextFrame) {
  TestEngine eng;
  Journal j;
  auto& obj = eng.CreateObject("A");
  obj.AddComponent<RecordingComponent>(&j, "a");
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable"}));
  eng.RunFrame();
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable", "a.OnStart", "a.OnUpdate", "a.OnLateUpdate",
                        "a.OnGui"}));
  eng.RunFrame();
  EXPECT_EQ(Only(j, "OnStart").size(), 1u);
  EXPECT_EQ(Only(j, "OnUpdate").size(), 2u);
}

TEST(CoreLifecycle, ActivatingATreeSetsUpParentsFirstAndDeactivatingDisablesChildrenFirst) {
  TestEngine eng;
  Journal j;
  auto& root = eng.CreateObject("Root");
  // Switched off before the children and components are added, so their set-up is held back until
  // the whole tree is activated in one call.
  root.SetActive(false);
  auto& child = eng.CreateObject("Child", &root);
  auto& grandchild = eng.CreateObject("Grandchild", &child);
  root.AddComponent<RecordingComponent>(&j, "root");
  child.AddComponent<RecordingComponent>(&j, "child");
  grandchild.AddComponent<RecordingComponent>(&j, "grand");
  EXPECT_TRUE(j.empty()) << "nothing is set up under an inactive root";

  root.SetActive(true);
  EXPECT_EQ(Only(j, "OnSetUp"), (Journal{"root.OnSetUp", "child.OnSetUp", "grand.OnSetUp"}));
  EXPECT_EQ(Only(j, "OnEnable"), (Journal{"root.OnEnable", "child.OnEnable", "grand.OnEnable"}));

  j.clear();
  // Leaving runs in the opposite order to entering, so a parent is still enabled while its
  // children's OnDisable hooks run.
  root.SetActive(false);
  EXPECT_EQ(j, (Journal{"grand.OnDisable", "child.OnDisable", "root.OnDisable"}));

  j.clear();
  root.SetActive(true);
  EXPECT_EQ(j, (Journal{"root.OnEnable", "child.OnEnable", "grand.OnEnable"}))
      << "set-up runs once; enable each time";
}

TEST(CoreLifecycle, DestroyingATreeDisablesThenDestroysChildrenFirstAtTheEndOfTheFrame) {
  TestEngine eng;
  Journal j;
  auto& root = eng.CreateObject("Root");
  auto& child = eng.CreateObject("Child", &root);
  auto& grandchild = eng.CreateObject("Grandchild", &child);
  root.AddComponent<RecordingComponent>(&j, "root");
  child.AddComponent<RecordingComponent>(&j, "child");
  auto& g = grandchild.AddComponent<RecordingComponent>(&j, "grand");
  eng.RunFrame();
  j.clear();
  // The request comes from the last component to update in this frame. The late update and GUI
  // hooks that follow still run for the whole tree, which shows that the request alone removes
  // nothing.
  g.onUpdate = [&] { Destroy(&root); };
  eng.RunFrame();
  // The end of the frame makes two passes over the tree, each from the deepest object up: all
  // three OnDisable calls come before the first OnDestroyed.
  EXPECT_EQ(j, (Journal{"root.OnUpdate", "child.OnUpdate", "grand.OnUpdate", "root.OnLateUpdate",
                        "child.OnLateUpdate", "grand.OnLateUpdate", "root.OnGui", "child.OnGui",
                        "grand.OnGui", "grand.OnDisable", "child.OnDisable", "root.OnDisable",
                        "grand.OnDestroyed", "child.OnDestroyed", "root.OnDestroyed"}));
  EXPECT_EQ(eng.engine().Find("Root"), nullptr);
}

TEST(CoreLifecycle, ALoadedSceneRunsEverySetUpBeforeAnyEnableOrStartInSetUpOrder) {
  TestEngine eng;
  Journal j;
  eng.BuildScene("Level", [&](Scene& s) {
    auto& a = s.CreateObject("A");
    a.AddComponent<RecordingComponent>(&j, "a1");
    a.AddComponent<RecordingComponent>(&j, "a2");
    auto& b = s.CreateObject("B", &a);
    // The -100 moves this component ahead of a1 and a2, although its object is a child of A and
    // was created after it. The order value therefore outranks the place in the tree; components
    // without one keep the order they were added in.
    b.AddComponent<RecordingComponent>(&j, "early", -100);
    s.CreateObject("C").AddComponent<RecordingComponent>(&j, "c");
    auto& off = s.CreateObject("Off");
    off.SetActive(false);
    off.AddComponent<RecordingComponent>(&j, "off");
    EXPECT_TRUE(j.empty()) << "nothing is set up while the builder runs";
  });
  // All four set-ups finish before the first enable, so an OnEnable in a loaded scene can rely on
  // what any active object's OnSetUp prepared. AddComponent outside a builder differs: there one
  // component's set-up and enable follow each other directly.
  EXPECT_EQ(j, (Journal{"early.OnSetUp", "a1.OnSetUp", "a2.OnSetUp", "c.OnSetUp", "early.OnEnable",
                        "a1.OnEnable", "a2.OnEnable", "c.OnEnable"}));
  eng.RunFrame();
  EXPECT_EQ(Only(j, "OnStart"),
            (Journal{"early.OnStart", "a1.OnStart", "a2.OnStart", "c.OnStart"}));
  EXPECT_EQ(Only(j, "OnSetUp").size(), 4u) << "the inactive object waits for its activation";
}

// Set-up depends on the object being active, while enable and start also need the component's own
// switch. A frame that passes with the switch off leaves the start pending, and it is delivered in
// the first frame after the switch goes on.
TEST(CoreLifecycle, ASwitchedOffComponentIsSetUpWithItsObjectButEnabledOnlyWhenSwitchedOn) {
  TestEngine eng;
  Journal j;
  eng.BuildScene("Level", [&](Scene& s) {
    s.CreateObject("A").AddComponent<RecordingComponent>(&j, "a").SetEnabled(false);
  });
  EXPECT_EQ(j, (Journal{"a.OnSetUp"}));
  eng.RunFrame();
  EXPECT_EQ(j, (Journal{"a.OnSetUp"}));
  auto* a = eng.engine().Find("A")->GetComponent<RecordingComponent>();
  a->SetEnabled(true);
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable"}));
  eng.RunFrame();
  EXPECT_EQ(Only(j, "OnStart"), (Journal{"a.OnStart"}));
}

TEST(CoreLifecycle, SwitchingOnAComponentOfAnInactiveObjectWaitsForTheObject) {
  TestEngine eng;
  Journal j;
  auto& obj = eng.CreateObject("A");
  obj.SetActive(false);
  auto& a = obj.AddComponent<RecordingComponent>(&j, "a");
  // Neither call leaves a journal entry: the component was never enabled, so there is no OnDisable
  // to report, and the inactive object holds back the enable. Both set-up and enable then come
  // with the object's activation.
  a.SetEnabled(false);
  a.SetEnabled(true);
  eng.RunFrame();
  EXPECT_TRUE(j.empty());
  obj.SetActive(true);
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable"}));
}

// The list follows SetEnabled at once, without waiting for a frame: its size goes 1, 0, 1 as r is
// switched. The quiet component is never counted in it, yet it still gets its OnStart, so starts
// do not depend on this list.
TEST(CoreLifecycle, OnlyComponentsWithPerFrameHooksSitInTheUpdateList) {
  TestEngine eng;
  Journal j;
  auto& obj = eng.CreateObject("A");
  obj.AddComponent<QuietComponent>(&j, "quiet");
  auto& r = obj.AddComponent<RecordingComponent>(&j, "r");
  EXPECT_EQ(eng.runtime().updateListSize(), 1u);
  r.SetEnabled(false);
  EXPECT_EQ(eng.runtime().updateListSize(), 0u);
  eng.RunFrame();
  EXPECT_EQ(r.updates, 0);
  r.SetEnabled(true);
  EXPECT_EQ(eng.runtime().updateListSize(), 1u);
  eng.RunFrame();
  EXPECT_EQ(r.updates, 1);
  // r was off during the first frame, so its start came one frame after the quiet component's,
  // even though both were added together.
  EXPECT_EQ(Only(j, "OnStart"), (Journal{"quiet.OnStart", "r.OnStart"}));
}

TEST(CoreLifecycle, ChangesToTheUpdateListDuringUpdatesTakeEffectSafely) {
  TestEngine eng;
  Journal j;
  auto& first = eng.CreateObject("First").AddComponent<RecordingComponent>(&j, "first");
  auto& second = eng.CreateObject("Second").AddComponent<RecordingComponent>(&j, "second");
  RecordingComponent* added = nullptr;
  // Runs before the hook below is set, so both components are started and have one update each
  // when the list is disturbed.
  eng.RunFrame();
  first.onUpdate = [&] {
    second.SetEnabled(false);  // switched off before its turn: skipped this frame
    // The null check makes the object once, though this hook runs again in the next frame.
    if (!added) added = &eng.CreateObject("Added").AddComponent<RecordingComponent>(&j, "added");
  };
  j.clear();
  eng.RunFrame();
  EXPECT_EQ(Only(j, "OnUpdate"), (Journal{"first.OnUpdate"}));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->updates, 0) << "a component added during updates starts next frame";
  eng.RunFrame();
  EXPECT_EQ(added->updates, 1);
  EXPECT_EQ(IndexOf(j, "added.OnStart") < IndexOf(j, "added.OnUpdate"), true);
  // Still the one update from the first frame: first's hook switched it off before its turn in the
  // second, and nothing switches it on again.
  EXPECT_EQ(second.updates, 1);
}

// Two failures of different kinds are provoked: a standard exception thrown by a start, and the
// use of an empty handle in an update. Each must be logged with the hook and the object's name,
// without costing the failing component its later hooks.
TEST(CoreLifecycle, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  TestEngine eng;
  Journal j;
  auto& bad = eng.CreateObject("Bad").AddComponent<RecordingComponent>(&j, "bad");
  auto& good = eng.CreateObject("Good").AddComponent<RecordingComponent>(&j, "good");
  Ref<GameObject> gone;
  bad.onUpdate = [&] { gone->SetActive(false); };
  good.onStart = [] { throw std::runtime_error("broken start"); };
  eng.RunFrames(2);
  // Two updates in two frames: a start that throws still counts as done, and the component goes on
  // to update in that same frame.
  EXPECT_EQ(good.updates, 2);
  EXPECT_EQ(bad.lateUpdates, 2);
  EXPECT_TRUE(eng.LogHas("error: OnStart of 'Good': broken start"));
  EXPECT_TRUE(eng.LogHas("error: OnUpdate of 'Bad': dereferenced an empty handle"));
  // One error from the start, which is not tried again, plus one from bad's update in each of the
  // two frames: 1 + 2 = 3.
  EXPECT_EQ(eng.ErrorCount(), 3u);
}

// One frame's phases in order, seen from one component.
class FrameOrderProbe : public Component {
 public:
  Journal* j = nullptr;
  int frame = 0;
  // Begun in the first frame's update, so the first wait ends in the second frame, after that
  // frame's updates. The second wait then ends in the same frame, behind the GUI pass.
  Sequence Steps() {
    co_await NextFrame();
    j->push_back("sequence");
    co_await EndOfFrame();
    j->push_back("end of frame");
  }
  void OnStart() override { j->push_back("start"); }
  void OnUpdate() override {
    ++frame;
    j->push_back("update");
    // Done once. The sequence waits one frame and the call is delayed by one frame's time, so both
    // fall due in the second frame and their order there can be compared.
    if (frame == 1) {
      StartSequence("Steps", Steps());
      Invoke("Call", engine().time().deltaTime(), [this] { j->push_back("delayed call"); });
    }
  }
  void OnLateUpdate() override {
    j->push_back("late update");
    // Asked for before the GUI pass and the end-of-frame resume of the second frame, both of which
    // must still reach the probe before it is destroyed.
    if (frame == 2) Destroy(&gameObject());
  }
  void OnGui(Gui&) override { j->push_back("gui"); }
  void OnDestroyed() override { j->push_back("destroyed"); }
};

TEST(CoreLifecycle, AFrameRunsItsPhasesInTheDocumentedOrder) {
  TestEngine eng;
  Journal j;
  eng.CreateObject("Probe").AddComponent<FrameOrderProbe>().j = &j;
  // A wheel of another scheme than the selected one: the player controls hide it.
  GameObject& wheel = eng.CreateObject("Wheel");
  wheel.AddComponent<OnScreenControl>().shownUnder = {ControlScheme::SteeringWheel};
  // This component has no journal of its own. Its OnDisable serves as the signal that the object
  // was hidden, and lets the test read the phase at that very moment.
  auto& hidden = wheel.AddComponent<RecordingComponent>();
  hidden.onDisable = [&] {
    j.push_back("player controls");
    EXPECT_EQ(eng.runtime().framePhase(), rt::FramePhase::PlayerControls);
  };
  eng.RunFrame();
  // The sequence and the delayed call are absent because they were begun in this frame's update
  // and are not due until the next.
  EXPECT_EQ(j, (Journal{"start", "player controls", "update", "late update", "gui"}));
  j.clear();
  eng.RunFrame();
  EXPECT_EQ(j, (Journal{"update", "sequence", "delayed call", "late update", "gui", "end of frame",
                        "destroyed"}));
  // Outside RunFrame the phase must be back at its resting value, not left at the last phase that
  // ran.
  EXPECT_EQ(eng.runtime().framePhase(), rt::FramePhase::Between);
}

TEST(CoreLifecycle, PlayerControlsComeAfterTheStartsAndBeforeTimeAdvances) {
  TestEngine eng;
  eng.RunFrames(2);
  // Created after two frames, so its start and its hiding both fall in the third frame and can be
  // told apart from the time that frame will reach.
  GameObject& wheel = eng.CreateObject("Wheel");
  wheel.AddComponent<OnScreenControl>().shownUnder = {ControlScheme::SteeringWheel};
  auto& r = wheel.AddComponent<RecordingComponent>();
  double atStart = -1, atHidden = -1;
  r.onStart = [&] { atStart = eng.time().time(); };
  r.onDisable = [&] { atHidden = eng.time().time(); };
  eng.RunFrame();
  EXPECT_NEAR(atStart, 2.0 / 60, 1e-12);
  // Both hooks read 2/60, the time the second frame ended with. Had the controls been handled
  // after the clock moved, this one would read 3/60.
  EXPECT_NEAR(atHidden, 2.0 / 60, 1e-12);
}

TEST(CoreLifecycle, StartsRunBeforeTheFramesTimeAdvancesAndUpdatesAfterIt) {
  TestEngine eng;
  eng.RunFrames(2);
  auto& r = eng.CreateObject("A").AddComponent<RecordingComponent>();
  double atStart = -1, atUpdate = -1;
  r.onStart = [&] { atStart = eng.time().time(); };
  r.onUpdate = [&] { atUpdate = eng.time().time(); };
  eng.RunFrame();
  // So a wait begun in a start counts from the last frame's time, as one begun in a set-up.
  EXPECT_NEAR(atStart, 2.0 / 60, 1e-12);
  // The same frame shows 2/60 to the start and 3/60 to the update, so the clock moves between the
  // two.
  EXPECT_NEAR(atUpdate, 3.0 / 60, 1e-12);
}

TEST(CoreLifecycle, TheGuiPassCanBeSwitchedOff) {
  TestEngine eng;
  auto& r = eng.CreateObject("A").AddComponent<RecordingComponent>();
  eng.runtime().guiEnabled = false;
  eng.RunFrame();
  EXPECT_EQ(r.guiPasses, 0);
  eng.runtime().guiEnabled = true;
  eng.RunFrame();
  // One pass after two frames: the pass left out while the switch was off is not made up later.
  EXPECT_EQ(r.guiPasses, 1);
}

TEST(CoreLifecycle, TimeAdvancesByTheFixedFrameTimeScaledByTheTimeScale) {
  TestEngine eng(0.02);
  // Five frames of 0.02 s at the normal scale give 0.1 s of game time.
  eng.RunFrames(5);
  EXPECT_NEAR(eng.time().time(), 0.1, 1e-12);
  eng.time().SetTimeScale(0.5f);
  eng.RunFrames(10);
  // Ten frames at half scale add 10 * 0.02 * 0.5 = 0.1 s of game time, giving 0.2. Real time
  // ignores the scale and stands at 15 * 0.02 = 0.3.
  EXPECT_NEAR(eng.time().time(), 0.2, 1e-12);
  EXPECT_NEAR(eng.time().realtimeSinceStartup(), 0.3, 1e-12);
  EXPECT_FLOAT_EQ(eng.time().deltaTime(), 0.01f);
  EXPECT_FLOAT_EQ(eng.time().unscaledDeltaTime(), 0.02f);
  EXPECT_EQ(eng.time().frameCount(), 15u);
  // An explicit length takes the place of the fixed 0.02 for this frame. The scale is still 0.5,
  // yet real time grows by the full 0.5 s, from 0.3 to 0.8.
  eng.runtime().RunFrame(0.5);  // the desktop's measured frame
  EXPECT_NEAR(eng.time().realtimeSinceStartup(), 0.8, 1e-12);
}

// Zero and a negative length are each turned down with one error, and the length in force before
// the call, here the fixture's 1/60, stays.
TEST(CoreLifecycle, ABadFixedFrameTimeIsRefusedWithALogLine) {
  TestEngine eng;
  eng.runtime().SetFixedFrameSeconds(0);
  eng.runtime().SetFixedFrameSeconds(-1);
  EXPECT_DOUBLE_EQ(eng.runtime().fixedFrameSeconds(), 1.0 / 60);
  EXPECT_EQ(eng.ErrorCount(), 2u);
}

}  // namespace
}  // namespace bl
