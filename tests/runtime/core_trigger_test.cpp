// Trigger-entered dispatch after the physics step, with a scripted physics world.
#include <gtest/gtest.h>

#include "platform/physics.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::Journal;
using test::RecordingComponent;
using test::TestEngine;

// Reports the queued entries at its next step and remembers the time it was asked to advance.
class ScriptedPhysics final : public rt::PhysicsWorld {
 public:
  // Entries queued here stay pending until the next Advance, so a test queues first and then runs
  // the frame that should deliver them.
  std::vector<rt::TriggerEntry> next;
  std::vector<double> advanced;
  void Advance(double scaledDt, std::vector<rt::TriggerEntry>& entries) override {
    // Each call leaves one element, even a call with zero time, so the vector records both how
    // often physics stepped and by how much.
    advanced.push_back(scaledDt);
    entries.insert(entries.end(), next.begin(), next.end());
    // Emptying the queue makes a queued entry reach the dispatcher once; otherwise it would be
    // reported again in every later frame.
    next.clear();
  }
  uint64_t stepCount() const override { return advanced.size(); }
};

// The bus keeps its RigidBody on the parent and its collider on the child, so an entry on that
// collider has two bus listeners: the collider's own object and the body above it. The zone has
// both collider and probe on one object.
struct TriggerRig {
  TestEngine eng;
  Journal j;
  ScriptedPhysics* physics;
  GameObject& zone = eng.CreateObject("Zone");
  GameObject& bus = eng.CreateObject("Bus");
  GameObject& busBody = eng.CreateObject("BusBody", &bus);
  BoxCollider* zoneCollider;
  BoxCollider* busCollider;
  RecordingComponent* zoneProbe;
  RecordingComponent* busProbe;
  RecordingComponent* bodyProbe;

  TriggerRig() {
    auto world = std::make_unique<ScriptedPhysics>();
    // The raw pointer is taken before the move, since the runtime owns the world afterwards and
    // the tests still have to script it.
    physics = world.get();
    eng.runtime().ReplacePhysicsWorld(std::move(world));
    zoneCollider = &zone.AddComponent<BoxCollider>();
    zoneCollider->isTrigger = true;
    zoneProbe = &zone.AddComponent<RecordingComponent>(&j, "zone");
    bus.AddComponent<RigidBody>();
    busProbe = &bus.AddComponent<RecordingComponent>(&j, "bus");
    busCollider = &busBody.AddComponent<BoxCollider>();
    bodyProbe = &busBody.AddComponent<RecordingComponent>(&j, "body");
    zoneRef = zoneCollider;
    busRef = busCollider;
    // One frame runs here so that start-up callbacks are over, and the journal is cleared of them.
    // This frame also calls Advance once, which tests counting steps must include.
    eng.RunFrame();
    j.clear();
  }
  Ref<Collider> zoneRef, busRef;  // entries hold handles: the colliders may be gone by then
  void Enter() { physics->next.push_back({zoneRef, busRef}); }
  Journal Triggers() const {
    Journal out;
    for (const auto& e : j)
      if (e.find("OnTriggerEntered") != std::string::npos) out.push_back(e);
    return out;
  }
};

TEST(CoreTrigger, BothSidesAndTheBodyAboveAColliderHearAnEntryOnce) {
  TriggerRig r;
  r.Enter();
  r.eng.RunFrame();
  EXPECT_EQ(r.Triggers(),
            (Journal{"zone.OnTriggerEntered", "body.OnTriggerEntered", "bus.OnTriggerEntered"}));
  ASSERT_EQ(r.zoneProbe->triggers.size(), 1u);
  EXPECT_EQ(r.zoneProbe->triggers[0].get(), r.busCollider);
  ASSERT_EQ(r.busProbe->triggers.size(), 1u);
  EXPECT_EQ(r.busProbe->triggers[0].get(), r.zoneCollider);
  EXPECT_LT(std::find(r.j.begin(), r.j.end(), "bus.OnTriggerEntered") - r.j.begin(),
            std::find(r.j.begin(), r.j.end(), "zone.OnUpdate") - r.j.begin())
      << "trigger callbacks come before the updates";
  // The journal is not cleared between the frames, so a repeated dispatch would raise the total
  // above three.
  r.eng.RunFrame();
  EXPECT_EQ(r.Triggers().size(), 3u) << "one entry, one dispatch";
}

TEST(CoreTrigger, EntriesWithAColliderSwitchedOffOrDestroyedAreSkipped) {
  TriggerRig r;
  r.zoneCollider->SetEnabled(false);
  r.Enter();
  r.eng.RunFrame();
  EXPECT_TRUE(r.Triggers().empty());
  r.zoneCollider->SetEnabled(true);
  // The frame after Destroy runs before the entry is queued, so the entry's handle refers to a
  // collider that is already gone.
  Destroy(&r.busBody);
  r.eng.RunFrame();
  r.Enter();
  r.eng.RunFrame();
  EXPECT_TRUE(r.Triggers().empty());
}

TEST(CoreTrigger, AHandlerThatSwitchesTheOtherSideOffStopsItsHalf) {
  TriggerRig r;
  // The collider's object is BusBody, not Bus. Bus itself stays active, yet it must not hear the
  // entry either, because its half of the dispatch depends on that collider.
  r.zoneProbe->onTrigger = [&](Collider& other) { other.gameObject().SetActive(false); };
  r.bodyProbe->onTrigger = [](Collider&) { throw std::runtime_error("not reached"); };
  r.Enter();
  r.eng.RunFrame();
  EXPECT_EQ(r.Triggers(), (Journal{"zone.OnTriggerEntered"}));
  EXPECT_EQ(r.eng.ErrorCount(), 0u);
}

TEST(CoreTrigger, AnErrorInATriggerHandlerIsLoggedAndTheOtherSideStillHearsIt) {
  TriggerRig r;
  r.zoneProbe->onTrigger = [](Collider&) { throw std::runtime_error("bad trigger"); };
  r.Enter();
  r.eng.RunFrame();
  // Three counts the throwing zone too: its probe journals the call before running the handler.
  EXPECT_EQ(r.Triggers().size(), 3u);
  EXPECT_TRUE(r.eng.LogHas("error: OnTriggerEntered of 'Zone': bad trigger"));
}

TEST(CoreTrigger, PhysicsAdvancesByTheScaledFrameTime) {
  TriggerRig r;
  r.eng.time().SetTimeScale(0.5f);
  r.eng.RunFrame();
  r.eng.time().SetTimeScale(0);
  r.eng.RunFrame();
  // The three steps are the rig's own frame at scale 1, then one at 0.5 and one at 0. A paused
  // clock still steps physics, with a time of zero.
  ASSERT_EQ(r.physics->advanced.size(), 3u);
  EXPECT_DOUBLE_EQ(r.physics->advanced[0], 1.0 / 60);
  EXPECT_DOUBLE_EQ(r.physics->advanced[1], 0.5 / 60);
  EXPECT_DOUBLE_EQ(r.physics->advanced[2], 0.0);
}

}  // namespace
}  // namespace bl
