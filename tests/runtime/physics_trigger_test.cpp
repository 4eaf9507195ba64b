// Trigger entries: once per entry, on both sides, never for a switched-off collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "runtime/physics_convert.h"
#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

// A kinematic box moved by hand in and out of a static trigger volume.
class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volume = &MakeBox(eng, "Volume", {0, 1, 0}, {4, 2, 4}, true);
    volume->SetTag("Finish");
    volumeLog = &volume->AddComponent<RecordingComponent>(&journal, "volume");
    mover = &MakeBox(eng, "Mover", {-10, 1, 0}, {1, 1, 1}, false, 100);
    mover->SetTag("Player");
    mover->GetComponent<RigidBody>()->SetKinematic(true);
    moverLog = &mover->AddComponent<RecordingComponent>(&journal, "mover");
    eng.RunFrame();
  }
  void MoveTo(float x) {
    mover->transform().SetPosition({x, 1, 0});
    eng.RunFrame();
  }
  size_t Entries() const { return volumeLog->triggers.size(); }

  TestEngine eng;
  Journal journal;
  GameObject* volume = nullptr;
  GameObject* mover = nullptr;
  RecordingComponent* volumeLog = nullptr;
  RecordingComponent* moverLog = nullptr;
};

TEST_F(TriggerTest, EnteringCallsOnceOnBothSidesWithTheOtherCollider) {
  MoveTo(0);
  ASSERT_EQ(volumeLog->triggers.size(), 1u);
  ASSERT_EQ(moverLog->triggers.size(), 1u);
  Collider* seenByVolume = volumeLog->triggers[0].get();
  Collider* seenByMover = moverLog->triggers[0].get();
  ASSERT_TRUE(seenByVolume && seenByMover);
  EXPECT_EQ(seenByVolume->gameObject().tag(), "Player");
  EXPECT_EQ(seenByMover->gameObject().tag(), "Finish");
  EXPECT_TRUE(seenByMover->isTrigger);
}

TEST_F(TriggerTest, StayingInsideCallsNothingMoreAndReEnteringCallsAgain) {
  MoveTo(0);
  for (float x : {0.5f, -0.5f, 1.0f}) MoveTo(x);  // moving about inside
  eng.RunFrames(30);
  EXPECT_EQ(Entries(), 1u);
  MoveTo(10);
  EXPECT_EQ(Entries(), 1u);
  MoveTo(0);
  EXPECT_EQ(Entries(), 2u);
  EXPECT_EQ(moverLog->triggers.size(), 2u);
}

TEST_F(TriggerTest, CreepingInAndOutByLessThanTheLeafPaddingEntersEachTimeWhereItTouches) {
  // The volume reaches to x = -2 and the mover's half width is 0.5: they touch at -2.5. Steps
  // of 5 cm, well inside the padding of the overlap tree's leaves.
  for (size_t pass = 1; pass <= 2; ++pass) {
    float enteredAt = 0;
    for (int i = 0; i <= 40; ++i) {
      const float x = -4 + i * 0.05f;
      MoveTo(x);
      if (enteredAt == 0 && Entries() == pass) enteredAt = x;
    }
    EXPECT_EQ(Entries(), pass);
    EXPECT_NEAR(enteredAt, -2.5f, 0.06f) << pass;
    for (int i = 40; i >= 0; --i) MoveTo(-4 + i * 0.05f);
    EXPECT_EQ(World(eng).overlapCount(), 0u) << pass;
  }
  EXPECT_EQ(moverLog->triggers.size(), 2u);
}

TEST_F(TriggerTest, ADisabledColliderNeverTriggersAndLeavesItsOverlaps) {
  auto* trigger = volume->GetComponent<BoxCollider>();
  trigger->SetEnabled(false);
  MoveTo(0);
  MoveTo(10);
  MoveTo(0);
  EXPECT_EQ(Entries(), 0u);
  EXPECT_EQ(moverLog->triggers.size(), 0u);
  // Switched on while the mover is inside: that is an entry.
  trigger->SetEnabled(true);
  eng.RunFrame();
  EXPECT_EQ(Entries(), 1u);
  // Switched off and on again inside: it left, so it enters again.
  trigger->SetEnabled(false);
  eng.RunFrame();
  trigger->SetEnabled(true);
  eng.RunFrame();
  EXPECT_EQ(Entries(), 2u);
  EXPECT_EQ(World(eng).overlapCount(), 1u);
}

TEST_F(TriggerTest, ADeactivatedOrDestroyedObjectLeavesItsOverlaps) {
  MoveTo(0);
  mover->SetActive(false);
  eng.RunFrame();
  EXPECT_EQ(World(eng).overlapCount(), 0u);
  mover->SetActive(true);
  eng.RunFrame();
  EXPECT_EQ(Entries(), 2u);
  Destroy(mover);
  eng.RunFrames(2);
  EXPECT_EQ(World(eng).overlapCount(), 0u);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(TriggerTest, StaticSceneryRestingInATriggerReportsNothing) {
  // A static road slab through the volume: nobody moved, nobody entered.
  MakeBox(eng, "Road", {0, 0, 0}, {30, 0.5f, 6}, false);
  eng.RunFrames(3);
  EXPECT_EQ(Entries(), 0u);
  // Scenery that game code moves (a walker without a body) does count.
  GameObject& walker = MakeBox(eng, "Walker", {0, 1, 10}, {0.5f, 1.8f, 0.5f}, false);
  eng.RunFrame();
  walker.transform().SetPosition({0, 1, 1});
  eng.RunFrame();
  ASSERT_EQ(Entries(), 1u);
  EXPECT_EQ(volumeLog->triggers[0]->gameObject().name(), "Walker");
}

TEST_F(TriggerTest, EntriesOfOneStepComeInTheOrderTheTriggersWereSwitchedOn) {
  // Three volumes entered in the same step, created in an order unlike their positions.
  std::vector<RecordingComponent*> logs;
  Journal order;
  for (const char* name : {"B", "C", "A"}) {
    GameObject& v = MakeBox(eng, name, {30, 1, 0}, {2, 2, 2}, true);
    auto& rc = v.AddComponent<RecordingComponent>(&order, name);
    logs.push_back(&rc);
  }
  eng.RunFrame();
  order.clear();
  MoveTo(30);
  std::vector<std::string> entered;
  for (const auto& line : order)
    if (line.find("OnTriggerEntered") != std::string::npos) entered.push_back(line);
  // Each volume's entry once, in the order the volumes were switched on.
  ASSERT_EQ(entered.size(), 3u);
  EXPECT_EQ(entered[0], "B.OnTriggerEntered");
  EXPECT_EQ(entered[1], "C.OnTriggerEntered");
  EXPECT_EQ(entered[2], "A.OnTriggerEntered");
}

TEST(TriggerBodies, AColliderOnAChildOfABodyEntersAsPartOfThatBody) {
  TestEngine eng;
  Journal journal;
  GameObject& volume = MakeBox(eng, "Stop", {0, 1, 0}, {4, 2, 4}, true);
  auto& stopLog = volume.AddComponent<RecordingComponent>(&journal, "stop");
  GameObject& bus = eng.CreateObject("Bus");
  bus.transform().SetPosition({-20, 1, 0});
  bus.AddComponent<RigidBody>().SetKinematic(true);
  auto& busLog = bus.AddComponent<RecordingComponent>(&journal, "bus");
  GameObject& nose = eng.CreateObject("Nose", &bus);
  nose.SetTag("Player");
  nose.transform().SetLocalPosition({0, 0, 0});
  nose.AddComponent<BoxCollider>().size = {1, 1, 1};
  eng.RunFrame();
  bus.transform().SetPosition({0, 1, 0});
  eng.RunFrame();
  ASSERT_EQ(stopLog.triggers.size(), 1u);
  EXPECT_EQ(stopLog.triggers[0]->gameObject().name(), "Nose");
  // The body's own object hears of it too.
  ASSERT_EQ(busLog.triggers.size(), 1u);
  EXPECT_EQ(busLog.triggers[0]->gameObject().name(), "Stop");
}

// A collider read again (here: moved onto another body) with its trigger flag changed looks
// for what it touches as what it now is.
TEST(TriggerBodies, AColliderReadAgainAsATriggerFindsTheSolidsItAlreadyTouched) {
  TestEngine eng;
  Journal journal;
  GameObject& crate = MakeBox(eng, "Crate", {0, 1, 0}, {2, 2, 2}, false);
  auto& crateLog = crate.AddComponent<RecordingComponent>(&journal, "crate");
  GameObject& first = eng.CreateObject("First");
  first.AddComponent<RigidBody>().SetKinematic(true);
  GameObject& second = eng.CreateObject("Second");
  second.AddComponent<RigidBody>().SetKinematic(true);
  GameObject& probe = eng.CreateObject("Probe", &first);
  probe.transform().SetPosition({0, 1, 0});
  auto& box = probe.AddComponent<BoxCollider>();
  box.size = {1, 1, 1};
  eng.RunFrames(3);
  EXPECT_TRUE(crateLog.triggers.empty()) << "two solids report nothing";
  box.isTrigger = true;  // read when the collider is next read
  probe.SetParent(&second);
  eng.RunFrames(3);
  ASSERT_EQ(crateLog.triggers.size(), 1u);
  EXPECT_EQ(crateLog.triggers[0]->gameObject().name(), "Probe");
}

// Two parts of one body never enter each other; given a body of its own where it stands, the
// part enters its former body's trigger.
TEST(TriggerBodies, APartGivenABodyOfItsOwnEntersTheTriggerOfItsFormerBody) {
  TestEngine eng;
  Journal journal;
  GameObject& cart = eng.CreateObject("Cart");
  cart.transform().SetPosition({0, 1, 0});
  cart.AddComponent<RigidBody>().SetKinematic(true);
  auto& zone = cart.AddComponent<BoxCollider>();
  zone.size = {4, 2, 4};
  zone.isTrigger = true;
  auto& cartLog = cart.AddComponent<RecordingComponent>(&journal, "cart");
  GameObject& crate = eng.CreateObject("Crate", &cart);
  crate.AddComponent<BoxCollider>().size = {1, 1, 1};
  eng.RunFrames(3);
  EXPECT_TRUE(cartLog.triggers.empty()) << "parts of one body report nothing";
  crate.AddComponent<RigidBody>().SetKinematic(true);
  eng.RunFrames(3);
  ASSERT_EQ(cartLog.triggers.size(), 1u);
  EXPECT_EQ(cartLog.triggers[0]->gameObject().name(), "Crate");
}

// A long bar on a kinematic body glides and turns about a long static trigger set at an angle,
// crossing it where the bounds meet whether or not the shapes do. Each step the pair stands
// exactly when a fresh test of the two boxes where they now are says they meet, however often
// the bar turns between tests.
TEST(TriggerBodies, ABarTurningAcrossATriggerOverlapsItExactlyWhereAFreshTestSays) {
  TestEngine eng;
  GameObject& rail = MakeBox(eng, "Rail", {0, 1, 0}, {12, 2, 0.6f}, true);
  rail.transform().SetRotation(Quat::AngleAxis(30, Vec3::Up()));
  GameObject& bar = MakeBox(eng, "Bar", {0, 1, 3}, {8, 1, 0.5f}, false, 50);
  bar.GetComponent<RigidBody>()->SetKinematic(true);
  eng.RunFrame();
  const rt::BodyRecord* body = rt::BulletPhysicsWorld::RecordOf(*bar.GetComponent<RigidBody>());
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->colliders.size(), 1u);
  const rt::ColliderRecord& barRec = *body->colliders[0];
  // As the world places a static collider on its object.
  const btTransform railPose =
      rt::WorldPose(rail) * btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0));
  const rt::WorldBox railBox{railPose.getOrigin(), railPose.getBasis(), btVector3(6, 1, 0.3f)};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> heading(-80, 80), nudge(-0.05f, 0.05f);
  float deg = 40, x = 0, z = 2.6f;
  int met = 0, apart = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    if (step % 7 == 0) deg = heading(rng);  // turns, then glides a few steps
    x += nudge(rng);
    z = std::clamp(z + nudge(rng), 1.5f, 3.5f);
    bar.transform().SetPositionAndRotation({x, 1, z}, Quat::AngleAxis(deg, Vec3::Up()));
    eng.RunFrame();
    const rt::WorldBox barBox{barRec.world.getOrigin(), barRec.world.getBasis(), barRec.half};
    const bool meet = rt::Overlaps(barBox, railBox);
    ASSERT_EQ(World(eng).overlapCount(), meet ? 1u : 0u) << deg << " deg at " << x << ", " << z;
    (meet ? met : apart) += 1;
  }
  EXPECT_GT(met, 100);
  EXPECT_GT(apart, 100);
}

// A bus driving under its own power through a volume, twice.
TEST(TriggerBodies, HowOftenTheMovingTreeIsTidiedChangesNoEntry) {
  // Boxes circling and turning through scattered volumes, each entry logged with its frame.
  auto run = [](uint64_t tidyEvery) {
    TestEngine eng;
    World(eng).SetTreeTidying(tidyEvery);
    std::vector<std::string> log;
    int frame = 0;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-25, 25);
    for (int i = 0; i < 30; ++i) {
      const Vec3 at{place(rng), 1, place(rng)};
      GameObject& v =
          MakeBox(eng, "V" + std::to_string(i), at, {2.0f + i % 3, 2, 1.0f + i % 4}, true);
      auto& rc = v.AddComponent<RecordingComponent>(nullptr, v.name());
      rc.onTrigger = [&log, &frame, &rc](Collider& other) {
        log.push_back(std::to_string(frame) + " " + rc.label + " " + other.gameObject().name());
      };
    }
    std::vector<GameObject*> movers;
    for (int i = 0; i < 20; ++i) {
      GameObject& m = MakeBox(eng, "M" + std::to_string(i), {0, 1, 0}, {1, 1, 2}, false, 100);
      m.GetComponent<RigidBody>()->SetKinematic(true);
      movers.push_back(&m);
    }
    for (frame = 0; frame < 900; ++frame) {
      for (size_t i = 0; i < movers.size(); ++i) {
        const float t = float(frame) * 0.01f * float(1 + i % 5);
        const float r = 4.0f + float(i);
        movers[i]->transform().SetPositionAndRotation({r * std::cos(t), 1, r * std::sin(t)},
                                                      Quat::Euler({0, t * 57.3f, 0}));
      }
      eng.RunFrame();
    }
    return log;
  };
  const std::vector<std::string> tidiedEachStep = run(1);
  EXPECT_GT(tidiedEachStep.size(), 200u);
  EXPECT_EQ(run(0), tidiedEachStep);
  EXPECT_EQ(run(8), tidiedEachStep);
}

TEST(TriggerBodies, ABusDrivingThroughAVolumeTriggersOncePerPassOnBothSides) {
  TestEngine eng;
  MakeGround(eng);
  Journal journal;
  GameObject& gate = MakeBox(eng, "Gate", {0, 1.5f, 30}, {8, 3, 1}, true);
  gate.SetTag("chk");
  auto& gateLog = gate.AddComponent<RecordingComponent>(&journal, "gate");
  GameObject& off = MakeBox(eng, "Closed", {0, 1.5f, 60}, {8, 3, 1}, true);
  auto& offLog = off.AddComponent<RecordingComponent>(&journal, "closed");
  off.GetComponent<BoxCollider>()->SetEnabled(false);
  VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
  auto& busLog = bus.gameObject().AddComponent<RecordingComponent>(&journal, "bus");
  eng.RunFrames(20);
  Drive(eng, 1);
  eng.RunSeconds(12);
  ASSERT_GT(bus.transform().position().z, 80);
  EXPECT_EQ(gateLog.triggers.size(), 1u);
  ASSERT_EQ(busLog.triggers.size(), 1u);
  EXPECT_EQ(busLog.triggers[0]->gameObject().tag(), "chk");
  EXPECT_EQ(gateLog.triggers[0]->gameObject().tag(), "Player");
  EXPECT_TRUE(offLog.triggers.empty());

  // Back to the start and through again: a second entry.
  bus.transform().SetPositionAndRotation({0, 0, 0}, Quat::Identity());
  bus.gameObject().GetComponent<RigidBody>()->SetVelocity({});
  eng.RunSeconds(12);
  EXPECT_EQ(gateLog.triggers.size(), 2u);
  EXPECT_EQ(busLog.triggers.size(), 2u);
  EXPECT_TRUE(offLog.triggers.empty());
}

}  // namespace
}  // namespace bl::test
