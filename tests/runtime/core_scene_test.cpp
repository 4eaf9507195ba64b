// Scene loads, lookup and determinism.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/render.h"
#include "platform/sequence.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::Journal;
using test::RecordingComponent;
using test::TestEngine;

// Runs an endless sequence and one delayed call from the moment it starts, so a test can tell from
// ticks and calls whether a scene load left both alone or ended them.
class Looper : public Component {
 public:
  int ticks = 0;
  int calls = 0;
  Sequence Loop() {
    for (;;) {
      ++ticks;
      co_await Wait(0.1);
    }
  }
  void OnStart() override {
    StartSequence("Loop", Loop());
    Invoke("Call", 1.0, [this] { ++calls; });
  }
};

// Registers "A" and "B" scenes with one object each, journaling their lifecycles.
struct TwoScenes {
  TestEngine eng;
  Journal j;
  TwoScenes() {
    eng.RegisterScene("A", [this](Scene& s) {
      auto& o = s.CreateObject("ObjA");
      o.AddComponent<RecordingComponent>(&j, "a");
      o.AddComponent<Looper>();
      s.CreateObject("ChildA", &o).AddComponent<RecordingComponent>(&j, "childA");
    });
    eng.RegisterScene("B", [this](Scene& s) {
      s.CreateObject("ObjB").AddComponent<RecordingComponent>(&j, "b");
    });
    // Positions count from 0: "A" is 0 and "B" is 1, which LoadScene(1) and buildIndexOf rely on.
    eng.runtime().SetBuildOrder({"A", "B"});
  }
};

TEST(CoreScene, LoadRequestsApplyAtTheStartOfTheNextFrameInRequestOrder) {
  TwoScenes t;
  t.eng.scenes().LoadScene("A");
  t.eng.scenes().LoadScene("B", LoadMode::Additive);
  EXPECT_TRUE(t.eng.scenes().loadPending());
  EXPECT_TRUE(t.eng.scenes().loadedSceneNames().empty());
  t.eng.RunFrame();
  EXPECT_FALSE(t.eng.scenes().loadPending());
  EXPECT_EQ(t.eng.scenes().loadedSceneNames(), (std::vector<std::string>{"A", "B"}));
  // Loaded at the start of the frame: started and updated in it.
  EXPECT_EQ(t.j.front(), "a.OnSetUp");
  EXPECT_EQ(std::count(t.j.begin(), t.j.end(), "b.OnUpdate"), 1);
}

TEST(CoreScene, ASingleLoadEndsEveryObjectSequenceAndDelayedCallOfTheOldScenes) {
  TwoScenes t;
  t.eng.LoadScene("A");
  t.eng.RunFrame();
  auto* looper = t.eng.engine().Find("ObjA")->GetComponent<Looper>();
  // The load destroys the component, so afterwards only this handle may be asked about it, not the
  // raw pointer.
  Ref<Looper> looperRef(looper);
  EXPECT_EQ(looper->ticks, 1);
  EXPECT_EQ(t.eng.runtime().runnerCount(), 1u);
  EXPECT_EQ(t.eng.runtime().pendingInvokeCount(), 1u);
  t.j.clear();
  t.eng.scenes().LoadScene(1);  // "B" by build position
  t.eng.RunFrame();
  EXPECT_FALSE(looperRef);
  EXPECT_EQ(t.eng.runtime().runnerCount(), 0u);
  EXPECT_EQ(t.eng.runtime().pendingInvokeCount(), 0u);
  EXPECT_EQ(t.eng.scenes().loadedSceneNames(), (std::vector<std::string>{"B"}));
  // The old scene goes in two passes, first the disables and then the destroys, each with the
  // child before its parent; only then is the new scene set up.
  Journal expectedStart{"childA.OnDisable", "a.OnDisable", "childA.OnDestroyed",
                        "a.OnDestroyed",    "b.OnSetUp",   "b.OnEnable"};
  EXPECT_EQ(Journal(t.j.begin(), t.j.begin() + 6), expectedStart);
  EXPECT_EQ(t.eng.engine().Find("ObjA"), nullptr);
}

TEST(CoreScene, AnAdditiveLoadKeepsTheLoadedScenes) {
  TwoScenes t;
  t.eng.LoadScene("A");
  t.eng.RunFrame();
  t.eng.LoadScene("B", LoadMode::Additive);
  t.eng.RunSeconds(1);
  auto* looper = t.eng.engine().Find("ObjA")->GetComponent<Looper>();
  ASSERT_NE(looper, nullptr);
  // One tick when the sequence starts plus ten from its 0.1 s waits of six frames each; the few
  // frames run outside this second are too short for a twelfth.
  EXPECT_EQ(looper->ticks, 11) << "its sequence goes on";
  EXPECT_EQ(looper->calls, 1) << "and its delayed call comes";
  EXPECT_NE(t.eng.engine().Find("ObjB"), nullptr);
  EXPECT_EQ(t.eng.scenes().loadedSceneNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.eng.scenes().buildIndexOf("B"), 1);
  EXPECT_EQ(t.eng.scenes().buildIndexOf("Nope"), -1);
}

TEST(CoreScene, UnknownScenesAreLoggedAndNothingChanges) {
  TwoScenes t;
  t.eng.LoadScene("A");
  t.eng.scenes().LoadScene("Nope");
  // Index 2 is one past the end, as the two scenes have 0 and 1. Bad requests are refused at the
  // call, so none is left pending for the next frame.
  t.eng.scenes().LoadScene(2);
  t.eng.scenes().LoadScene(-1);
  EXPECT_FALSE(t.eng.scenes().loadPending());
  t.eng.RunFrame();
  EXPECT_EQ(t.eng.scenes().loadedSceneNames(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(t.eng.log().Contains(
      "error: Scene 'Nope' couldn't be loaded: no scene of that name is registered"));
  EXPECT_TRUE(t.eng.log().Contains(
      "error: Scene with build index 2 couldn't be loaded: the build has 2 scenes"));
  EXPECT_EQ(t.eng.ErrorCount(), 3u);
}

TEST(CoreScene, FindReturnsTheFirstActiveObjectInLoadThenCreationOrder) {
  TestEngine eng;
  eng.BuildScene("First", [](Scene& s) {
    s.CreateObject("Target").SetActive(false);
    s.CreateObject("Parent").SetActive(false);
  });
  eng.BuildScene(
      "Second", [](Scene& s) { s.CreateObject("Target").SetTag("second"); }, LoadMode::Additive);
  auto* parent = eng.engine().Find("Parent");
  EXPECT_EQ(parent, nullptr) << "inactive objects are not found";
  // The "Target" of "First" comes earlier but is inactive, so the search goes on to the one in
  // "Second".
  GameObject* second = eng.engine().Find("Target");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tag(), "second");
  auto roots = eng.runtime().loadedScene("First")->rootObjects();
  roots[0]->SetActive(true);
  EXPECT_EQ(eng.engine().Find("Target"), roots[0]);
  auto& hidden = eng.runtime().loadedScene("First")->CreateObject("Hidden", roots[1]);
  EXPECT_EQ(eng.engine().Find("Hidden"), nullptr) << "an inactive ancestor hides it";
  roots[1]->SetActive(true);
  EXPECT_EQ(eng.engine().Find("Hidden"), &hidden);
}

TEST(CoreScene, ForEachObjectVisitsParentsBeforeChildrenAndFindComponentSkipsInactive) {
  TestEngine eng;
  auto& root = eng.CreateObject("Root");
  auto& late = eng.CreateObject("Late");
  auto& child = eng.CreateObject("Child", &root);
  // "Late" was created before "Child" but now hangs below it, so a walk in plain creation order
  // would give Root, Late, Child and fail the check.
  late.SetParent(&child);
  std::vector<std::string> names;
  eng.engine().ForEachObject([&](GameObject& o) { names.push_back(o.name()); });
  EXPECT_EQ(names, (std::vector<std::string>{"Root", "Child", "Late"}));

  auto& off = eng.CreateObject("Off");
  off.AddComponent<Camera>();
  off.SetActive(false);
  EXPECT_EQ(eng.engine().FindComponent<Camera>(), nullptr);
  auto& cam = late.AddComponent<Camera>();
  EXPECT_EQ(eng.engine().FindComponent<Camera>(), &cam);
}

TEST(CoreScene, TheMainCameraIsTheLiveCameraWithTheHighestDepth) {
  TestEngine eng;
  EXPECT_EQ(eng.engine().mainCamera(), nullptr);
  auto& a = eng.CreateObject("A").AddComponent<Camera>();
  auto& b = eng.CreateObject("B").AddComponent<Camera>();
  b.depth = 5;
  auto& c = eng.CreateObject("C").AddComponent<Camera>();
  c.depth = 9;
  EXPECT_EQ(eng.engine().mainCamera(), &c);
  // A camera drops out either by its own switch, as here, or with its object, as b does below; the
  // next highest depth then takes over.
  c.SetEnabled(false);
  EXPECT_EQ(eng.engine().mainCamera(), &b);
  b.gameObject().SetActive(false);
  EXPECT_EQ(eng.engine().mainCamera(), &a);
}

TEST(CoreScene, ObjectsPutUnderAnotherScenesParentJoinThatSceneAndAreSetUp) {
  TestEngine eng;
  Journal j;
  auto& holder = eng.CreateObject("Holder");
  eng.BuildScene(
      "Extra",
      [&](Scene& s) {
        s.CreateObject("Guest", &holder);
        // "Guest" is born under a parent of the other scene, while this one starts as a root of
        // "Extra" and moves during the build; it must still be set up exactly once.
        auto& moved = s.CreateObject("Moved");
        moved.AddComponent<test::QuietComponent>(&j, "moved");
        moved.SetParent(&holder);
      },
      LoadMode::Additive);
  EXPECT_EQ(&eng.engine().Find("Guest")->scene(), &eng.testScene());
  EXPECT_EQ(&eng.engine().Find("Moved")->scene(), &eng.testScene());
  EXPECT_TRUE(eng.runtime().loadedScene("Extra")->rootObjects().empty());
  EXPECT_EQ(j, (Journal{"moved.OnSetUp", "moved.OnEnable"}));
  eng.BuildScene("Other", [](Scene&) {});
  EXPECT_EQ(eng.runtime().liveObjectCount(), 0u) << "a single load takes them with the old scene";
}

// ------------------------------------------------------------------------------ determinism

// A small scripted world: movers on sequences, spawns and destroys on delayed calls, a
// pseudo-random stream seeded per run.
class Spawner : public Component {
 public:
  uint32_t seed = 1;
  int spawned = 0;
  // Steps the generator modulo 2^32 by unsigned wraparound and returns the upper 24 bits, since
  // the low bits of such a generator repeat soonest. From seed 1 it stores 1015568748 and returns
  // 3967065. The movers and OnUpdate share this one stream, so a change in the order they run
  // shifts the later draws and with them the hash.
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  Sequence Move(Ref<GameObject> target, float speed) {
    for (;;) {
      target->transform().SetLocalPosition(target->transform().localPosition() +
                                           Vec3{speed, 0, speed * 0.5f});
      target->transform().Rotate({0, speed * 10, 0});
      // Waits 0.05 to 0.14 s in steps of 0.01.
      co_await Wait(0.05 + (Next() % 10) * 0.01);
    }
  }
  void OnUpdate() override {
    if (Next() % 7 != 0) return;
    auto& o = gameObject().scene().CreateObject("Spawn" + std::to_string(spawned++));
    auto& runner = o.AddComponent<test::QuietComponent>();
    // The first step of Move runs inside this call, so the draws come in the order speed, first
    // wait, lifetime, switch-off.
    runner.StartSequence("Move", Move(Ref<GameObject>(o), static_cast<float>(Next() % 5) * 0.1f));
    double life = 0.2 + (Next() % 20) * 0.05;
    // The call belongs to a component of o and is cancelled with it, so it can't run with a
    // reference to an object that is already gone.
    runner.Invoke("Expire", life, [&o] { Destroy(&o); });
    // Comes last because a sequence can't be started on an inactive object. Switching off ends the
    // mover, but the object still expires, since delayed calls run on inactive objects too.
    if (Next() % 3 == 0) o.SetActive(false);
  }
};

uint64_t HashRun(uint32_t seed) {
  TestEngine eng;
  eng.BuildScene(
      "World", [seed](Scene& s) { s.CreateObject("Spawner").AddComponent<Spawner>().seed = seed; });
  eng.RunSeconds(5);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    // Xor before the multiply makes the result depend on the order of the bytes, and so on the
    // order in which objects are visited.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  eng.engine().ForEachObject([&](GameObject& o) {
    mix(o.name().data(), o.name().size());
    bool active = o.activeSelf();
    mix(&active, sizeof active);
    Vec3 p = o.transform().position();
    Quat q = o.transform().rotation();
    // Floats go in as raw bytes, so two runs must agree to the last bit.
    mix(&p, sizeof p);
    mix(&q, sizeof q);
  });
  size_t objects = eng.runtime().liveObjectCount();
  size_t runners = eng.runtime().runnerCount();
  size_t invokes = eng.runtime().pendingInvokeCount();
  mix(&objects, sizeof objects);
  mix(&runners, sizeof runners);
  mix(&invokes, sizeof invokes);
  // Two empty runs would hash alike and prove nothing; the spawner itself is one object, so this
  // asks for at least three spawned ones alive.
  EXPECT_GT(objects, 3u) << "the script should leave a populated world";
  return h;
}

TEST(CoreScene, TheSameScriptedRunTwiceEndsInTheSameState) {
  uint64_t first = HashRun(7);
  EXPECT_EQ(HashRun(7), first);
  EXPECT_NE(HashRun(8), first) << "the hash must notice a different run";
}

}  // namespace
}  // namespace bl
