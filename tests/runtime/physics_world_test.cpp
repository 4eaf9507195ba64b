// Rigid bodies and static colliders in the Bullet world, stepped by the frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runtime/physics_convert.h"
#include "runtime/physics_overlap.h"
#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

TEST(PhysicsStepping, FixedStepsFollowTheScaledFrameTime) {
  struct Case {
    double frameSeconds;
    float timeScale;
    int frames;
    uint64_t steps;
  };
  const Case cases[] = {
      {1.0 / 60, 1, 60, 60},     // one step a frame
      {1.0 / 120, 1, 120, 60},   // a step every other frame
      {1.0 / 30, 1, 30, 60},     // two steps a frame
      {1.0 / 60, 0.5f, 60, 30},  // slow motion
      {1.0 / 60, 0, 60, 0},      // paused
      {0.5, 1, 2, 16},           // a long hitch is capped at eight steps a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameSeconds << " s frames at scale " << c.timeScale);
    TestEngine eng(c.frameSeconds);
    eng.time().SetTimeScale(c.timeScale);
    eng.RunFrames(c.frames);
    EXPECT_EQ(World(eng).stepCount(), c.steps);
  }
}

TEST(PhysicsBodies, ABoxFallsOntoTheGroundAndRestsOnIt) {
  TestEngine eng;
  MakeGround(eng);
  GameObject& crate = MakeBox(eng, "Crate", {0, 5, 0}, {1, 1, 1}, false, 50);
  eng.RunSeconds(0.5);
  float y = crate.transform().position().y;
  EXPECT_LT(y, 5 - 0.5f * 9.81f * 0.25f + 0.2f);  // free fall for half a second
  eng.RunSeconds(3);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(crate.GetComponent<RigidBody>()->velocity().Magnitude(), 0, 0.05f);
}

TEST(PhysicsBodies, AColliderUnderABodysChildIsPartOfThatBody) {
  TestEngine eng;
  MakeGround(eng);
  GameObject& cart = eng.CreateObject("Cart");
  cart.transform().SetPosition({0, 3, 0});
  cart.AddComponent<RigidBody>().massKg = 100;
  GameObject& part = eng.CreateObject("Base", &cart);
  part.transform().SetLocalPosition({0, -1, 0});
  part.AddComponent<BoxCollider>().size = {2, 0.5f, 2};
  eng.RunSeconds(3);
  // The child's box rests on the ground, the body one metre above it.
  EXPECT_NEAR(cart.transform().position().y, 1.25f, 0.05f);
  EXPECT_NEAR(part.transform().position().y, 0.25f, 0.05f);
  EXPECT_EQ(World(eng).bodyCount(), 1u);
}

TEST(PhysicsBodies, KinematicHoldsTheBodyWhereItIsAndDynamicResumesFromRest) {
  TestEngine eng;
  MakeGround(eng);
  GameObject& crate = MakeBox(eng, "Crate", {0, 10, 0}, {1, 1, 1}, false, 50);
  auto& body = *crate.GetComponent<RigidBody>();
  eng.RunSeconds(0.5);
  ASSERT_LT(body.velocity().y, -3);
  body.SetKinematic(true);
  EXPECT_EQ(body.velocity(), Vec3{});
  const Vec3 held = crate.transform().position();
  for (int i = 0; i < 60; ++i) {
    body.AddForce({0, 1e5f, 0});
    body.SetVelocity({5, 0, 0});
    eng.RunFrame();
  }
  EXPECT_EQ(crate.transform().position(), held);
  body.SetKinematic(false);
  EXPECT_EQ(body.velocity(), Vec3{});
  eng.RunFrame();
  EXPECT_NEAR(body.velocity().y, -9.81f / 60, 0.02f);  // one step of gravity from rest
  EXPECT_NEAR(body.velocity().x, 0, 1e-4f);
}

// Held where its object is and with nothing solid, a kinematic body has no business in Bullet's
// world: it stays out, its trigger still enters what it meets, and made dynamic it joins the
// world and falls.
TEST(PhysicsBodies, AKinematicBodyWithOnlyATriggerStaysOutOfBulletsWorldUntilItIsDynamic) {
  TestEngine eng;
  MakeGround(eng);
  Journal journal;
  GameObject& post = MakeBox(eng, "Post", {6, 1, 0}, {1, 2, 1}, false);
  auto& postLog = post.AddComponent<RecordingComponent>(&journal, "post");
  eng.RunFrame();
  const int scenery = World(eng).dynamicsWorld().getNumCollisionObjects();
  GameObject& walker = eng.CreateObject("Walker");
  walker.transform().SetPosition({0, 1, 0});
  auto& body = walker.AddComponent<RigidBody>();
  body.useGravity = true;
  body.SetKinematic(true);
  auto& feet = walker.AddComponent<SphereCollider>();
  feet.isTrigger = true;
  feet.radius = 0.3f;
  for (int i = 0; i <= 60; ++i) {
    walker.transform().SetPosition({i * 0.1f, 1, 0});
    eng.RunFrame();
    ASSERT_EQ(World(eng).dynamicsWorld().getNumCollisionObjects(), scenery) << i;
  }
  ASSERT_EQ(postLog.triggers.size(), 1u);  // walked into the post
  EXPECT_EQ(postLog.triggers.front().get(), &feet);
  EXPECT_EQ(body.velocity(), Vec3{});
  body.SetKinematic(false);
  eng.RunSeconds(0.5);
  EXPECT_EQ(World(eng).dynamicsWorld().getNumCollisionObjects(), scenery + 1);
  EXPECT_LT(walker.transform().position().y, 0);  // nothing solid to land on
  body.SetKinematic(true);
  eng.RunFrame();
  EXPECT_EQ(World(eng).dynamicsWorld().getNumCollisionObjects(), scenery);
}

TEST(PhysicsBodies, AKinematicBodyFollowsItsObjectAndPushesOthersAsideAwakeOrAsleep) {
  // After four seconds at rest the crate sleeps among the resting scenery.
  for (double restS : {0.5, 4.0}) {
    TestEngine eng;
    MakeGround(eng);
    GameObject& pusher = MakeBox(eng, "Pusher", {-3, 1, 0}, {1, 2, 4}, false, 1000);
    pusher.GetComponent<RigidBody>()->SetKinematic(true);
    GameObject& crate = MakeBox(eng, "Crate", {0, 0.5f, 0}, {1, 1, 1}, false, 20);
    eng.RunSeconds(restS);
    for (int i = 0; i < 120; ++i) {
      pusher.transform().SetPosition({-3 + i * 0.05f, 1, 0});
      eng.RunFrame();
    }
    EXPECT_NEAR(pusher.transform().position().x, -3 + 119 * 0.05f, 1e-4f) << restS;
    EXPECT_GT(crate.transform().position().x, 3.0f) << restS;
  }
}

TEST(PhysicsBodies, FrozenRotationKeepsABodyFromTurningWhenItLandsOnAnEdge) {
  const Quat tilted = Quat::AngleAxis(30, Vec3::Forward());
  for (bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "free");
    TestEngine eng;
    MakeGround(eng);
    GameObject& crate = MakeBox(eng, "Crate", {0, 2, 0}, {1, 1, 1}, false, 20);
    crate.transform().SetRotation(tilted);
    auto& body = *crate.GetComponent<RigidBody>();
    body.SetFreezeRotation(frozen);
    eng.RunSeconds(3);
    float turned =
        std::acos(std::min(1.0f, std::fabs(QuatDot(crate.transform().rotation(), tilted)))) * 2 *
        kRadToDeg;
    if (frozen) {
      EXPECT_LT(turned, 0.01f);
      EXPECT_EQ(body.angularVelocity(), Vec3{});
      EXPECT_LT(crate.transform().position().y, 0.9f);  // it still fell, onto its edge
    } else {
      EXPECT_NEAR(turned, 30, 1) << "a free box falls flat onto a face";
    }
  }
}

TEST(PhysicsBodies, LinearDragSlowsABodyAtItsRatePerSecond) {
  TestEngine eng;
  GameObject& puck = MakeBox(eng, "Puck", {0, 0, 0}, {1, 1, 1}, false, 10);
  auto& body = *puck.GetComponent<RigidBody>();
  body.useGravity = false;
  body.SetLinearDrag(1);
  eng.RunFrame();
  body.SetVelocity({10, 0, 0});
  eng.RunSeconds(1);
  EXPECT_NEAR(body.velocity().x, 10 * std::exp(-1.0f), 0.1f);
  // A heavy drag (the cargo flow's "stop the truck") stops it within a second.
  body.SetLinearDrag(2);
  eng.RunSeconds(2);
  EXPECT_LT(body.velocity().x, 0.1f);
}

// Settings game code writes straight into the component reach Bullet by the next step, one at a
// time, while the body is already simulated (the step checks them without applying them anew).
TEST(PhysicsBodies, SettingsChangedWhileABodyRunsReachBulletByTheNextStep) {
  struct Case {
    const char* what;
    std::function<void(RigidBody&)> change;
    std::function<bool(const btRigidBody&)> applied;
  };
  const Case cases[] = {
      {"mass", [](RigidBody& b) { b.massKg = 40; },
       [](const btRigidBody& rb) { return rb.getInvMass() == btScalar(1) / 40; }},
      {"gravity off", [](RigidBody& b) { b.useGravity = false; },
       [](const btRigidBody& rb) { return rb.getGravity().length2() == 0; }},
      {"linear drag", [](RigidBody& b) { b.linearDrag = 3; },
       [](const btRigidBody& rb) { return rb.getLinearDamping() > 0.9f; }},
      {"angular drag", [](RigidBody& b) { b.angularDrag = 3; },
       [](const btRigidBody& rb) { return rb.getAngularDamping() > 0.9f; }},
      {"rotation frozen", [](RigidBody& b) { b.SetFreezeRotation(true); },
       [](const btRigidBody& rb) { return rb.getAngularFactor().length2() == 0; }},
      {"kinematic", [](RigidBody& b) { b.SetKinematic(true); },
       [](const btRigidBody& rb) { return rb.isKinematicObject(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEngine eng;
    GameObject& crate = MakeBox(eng, "Crate", {0, 5, 0}, {1, 1, 1}, false, 10);
    auto& body = *crate.GetComponent<RigidBody>();
    eng.RunFrames(3);
    const rt::BodyRecord* rec = rt::BulletPhysicsWorld::RecordOf(body);
    ASSERT_NE(rec, nullptr);
    ASSERT_FALSE(c.applied(*rec->rb)) << "already so before the change";
    c.change(body);
    eng.RunFrame();
    EXPECT_TRUE(c.applied(*rec->rb));
  }
}

// A vehicle's body sits at its centre of mass, off its object's origin: moved by game code
// (held kinematic, so the steps leave it there), it is where the fresh product of the object's
// pose and that offset puts it, to the bit, whether the move keeps its rotations or not.
TEST(PhysicsBodies, AVehicleMovedByGameCodeHasItsBodyAtItsCentreOfMassToTheBit) {
  TestEngine eng;
  MakeGround(eng);
  VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus(), {0, 0.5f, 0}, 30);
  GameObject& o = bus.gameObject();
  o.GetComponent<RigidBody>()->SetKinematic(true);
  eng.RunFrame();
  const rt::BodyRecord* body = rt::BulletPhysicsWorld::RecordOf(*o.GetComponent<RigidBody>());
  ASSERT_NE(body, nullptr);
  ASSERT_GT(body->com.length2(), 0) << "a centre of mass off the origin";
  auto same = [](const btVector3& a, const btVector3& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
  };
  struct Move {
    const char* what;
    Vec3 position;
    float headingDeg;
  };
  const Move moves[] = {{"slides", {1.3f, 0.5f, 2.1f}, 30},
                        {"slides on", {2.7f, 0.5f, 4.3f}, 30},
                        {"turns", {2.7f, 0.5f, 4.3f}, 75},
                        {"slides after turning", {-3.1f, 0.6f, 9.7f}, 75}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    o.transform().SetPositionAndRotation(m.position, Quat::AngleAxis(m.headingDeg, Vec3::Up()));
    eng.RunFrame();
    const btTransform want = rt::WorldPose(o) * btTransform(btQuaternion::getIdentity(), body->com);
    const btTransform& got = body->rb->getWorldTransform();
    EXPECT_TRUE(same(got.getOrigin(), want.getOrigin()));
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(same(got.getBasis()[r], want.getBasis()[r])) << r;
  }
}

TEST(PhysicsBodies, ADynamicBodyMovedByGameCodeCarriesOnFromThereKeepingItsVelocity) {
  TestEngine eng;
  GameObject& puck = MakeBox(eng, "Puck", {0, 0, 0}, {1, 1, 1}, false, 10);
  auto& body = *puck.GetComponent<RigidBody>();
  body.useGravity = false;
  eng.RunFrame();
  body.SetVelocity({6, 0, 0});
  eng.RunSeconds(1);
  puck.transform().SetPosition({100, 5, 0});
  eng.RunSeconds(0.5);
  EXPECT_NEAR(puck.transform().position().x, 103, 0.05f);
  EXPECT_NEAR(puck.transform().position().y, 5, 1e-3f);
  EXPECT_NEAR(body.velocity().x, 6, 1e-3f);
}

// A body moved by game code takes its pose's rotations from the last pose while the rotations
// up its parents stand, and its colliders keep their bases and bounds' sizes while its basis
// does. After every kind of move the body, its colliders and their bounds are exactly what
// taking them afresh gives.
TEST(PhysicsBodies, AKinematicBodyAndItsCollidersAreWhereAFreshPoseWouldPutThemAfterAnyMove) {
  TestEngine eng;
  GameObject& top = eng.CreateObject("Top");
  GameObject& group = eng.CreateObject("Group", &top);
  GameObject& other = eng.CreateObject("Other", &top);
  other.transform().SetPositionAndRotation({4, 0, -3}, Quat::Euler({0, 70, 0}));
  GameObject& car = MakeBox(eng, "Car", {1, 0.5f, 2}, {1.8f, 1.5f, 4.2f}, false, 900);
  car.SetParent(&group, true);
  car.GetComponent<RigidBody>()->SetKinematic(true);
  GameObject& hit = eng.CreateObject("Hit", &car);
  hit.transform().SetLocalPosition({0, 0.3f, 0.2f});
  auto& trigger = hit.AddComponent<BoxCollider>();
  trigger.size = {2.2f, 1.9f, 4.9f};
  trigger.isTrigger = true;
  const rt::BodyRecord* body = rt::BulletPhysicsWorld::RecordOf(*car.GetComponent<RigidBody>());
  ASSERT_NE(body, nullptr);

  struct Move {
    const char* what;
    std::function<void()> apply;
  };
  float z = 2;
  const Move moves[] = {
      {"slides on",
       [&] {
         car.transform().SetLocalPosition({1, 0.5f, z += 0.4f});
       }},
      {"slides on again",
       [&] {
         car.transform().SetLocalPosition({1, 0.5f, z += 0.4f});
       }},
      {"turns",
       [&] {
         car.transform().SetLocalRotation(Quat::Euler({0, 25, 0}));
       }},
      {"slides after turning",
       [&] {
         car.transform().SetLocalPosition({1.3f, 0.5f, z});
       }},
      {"its parent turns",
       [&] {
         group.transform().SetLocalRotation(Quat::Euler({0, -40, 5}));
       }},
      {"its parent's parent turns",
       [&] {
         top.transform().SetLocalRotation(Quat::Euler({3, 15, 0}));
       }},
      {"slides under them",
       [&] {
         car.transform().SetLocalPosition({1.3f, 0.5f, z += 1});
       }},
      // Both parents' change stamps are their parent's now: only who the parent is tells.
      {"moves to another parent", [&] { car.SetParent(&other, false); }},
      {"slides there",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 3});
       }},
      {"its hit volume turns on it",
       [&] {
         hit.transform().SetLocalRotation(Quat::Euler({0, 10, 0}));
       }},
      {"slides with it turned",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 3.5f});
       }},
      // A body that only slides is moved by its origin alone: what else moves in the same
      // frame must still be taken in.
      {"slides as its hit volume turns back",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 3.9f});
         hit.transform().SetLocalRotation(Quat::Identity());
       }},
      {"gains a solid part",
       [&] {
         GameObject& bumper = eng.CreateObject("Bumper", &car);
         bumper.transform().SetLocalPosition({0, -0.2f, 2.2f});
         bumper.AddComponent<BoxCollider>().size = {1.7f, 0.3f, 0.3f};
       }},
      {"slides with it",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 4.3f});
       }},
      {"slides as its solid part moves on it",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 4.7f});
         car.FindChild("Bumper")->transform().SetLocalPosition({0, -0.2f, 2.6f});
       }},
      {"slides on after that",
       [&] {
         car.transform().SetLocalPosition({0, 0.5f, 5.1f});
       }},
  };
  auto same = [](const btVector3& a, const btVector3& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    m.apply();
    eng.RunFrame();
    const btTransform fresh = rt::WorldPose(car);
    const btTransform& pose = body->rb->getWorldTransform();
    ASSERT_TRUE(same(pose.getOrigin(), fresh.getOrigin()));
    for (int r = 0; r < 3; ++r) ASSERT_TRUE(same(pose.getBasis()[r], fresh.getBasis()[r])) << r;
    // The broadphase has the bounds of Bullet's own pass for that pose.
    btVector3 mn, mx;
    body->rb->getCollisionShape()->getAabb(pose, mn, mx);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
    const btBroadphaseProxy* proxy = body->rb->getBroadphaseHandle();
    EXPECT_TRUE(same(proxy->m_aabbMin, mn - threshold));
    EXPECT_TRUE(same(proxy->m_aabbMax, mx + threshold));
    ASSERT_EQ(body->colliders.size(), car.FindChild("Bumper") ? 3u : 2u);
    for (const rt::ColliderRecord* c : body->colliders) {
      // On its object (both colliders sit at their objects' origins), up to rounding...
      const btTransform object = rt::WorldPose(c->comp->gameObject());
      EXPECT_LT((c->world.getOrigin() - object.getOrigin()).length(), 1e-4f);
      for (int r = 0; r < 3; ++r)
        EXPECT_LT((c->world.getBasis()[r] - object.getBasis()[r]).length(), 1e-4f) << r;
      // ...and to the bit where its place on the body puts it.
      const btTransform world = pose * c->local;
      EXPECT_TRUE(same(c->world.getOrigin(), world.getOrigin()));
      for (int r = 0; r < 3; ++r) EXPECT_TRUE(same(c->world.getBasis()[r], world.getBasis()[r]));
      btVector3 mn, mx;
      rt::BoundsOf(rt::WorldBox{world.getOrigin(), world.getBasis(), c->half}, mn, mx);
      EXPECT_TRUE(same(c->boundsMin, mn));
      EXPECT_TRUE(same(c->boundsMax, mx));
    }
  }
  // Taken off the car, the hit volume is no part of its body any more.
  hit.SetParent(&top);
  eng.RunFrame();
  ASSERT_EQ(body->colliders.size(), 2u);
  for (const rt::ColliderRecord* c : body->colliders) EXPECT_NE(c->comp.get(), &trigger);
}

TEST(PhysicsStatics, AStaticColliderFollowsItsObjectWhenGameCodeMovesIt) {
  TestEngine eng;
  GameObject& shelf = MakeBox(eng, "Shelf", {0, 0, 0}, {4, 1, 4}, false);
  GameObject& crate = MakeBox(eng, "Crate", {0, 1, 0}, {1, 1, 1}, false, 5);
  eng.RunSeconds(1);
  EXPECT_NEAR(crate.transform().position().y, 1, 0.05f);
  shelf.transform().SetPosition({0, -3, 0});  // lowered by game code
  eng.RunSeconds(2);
  EXPECT_NEAR(crate.transform().position().y, -2, 0.05f);
  // Switched off, it no longer holds anything up.
  shelf.SetActive(false);
  eng.RunSeconds(1);
  EXPECT_LT(crate.transform().position().y, -4);
}

TEST(PhysicsStatics, AStaticColliderFollowsAnAncestorThatMovesItBeforeAndAfterReparenting) {
  TestEngine eng;
  GameObject& rack = eng.CreateObject("Rack");
  GameObject& lift = eng.CreateObject("Lift");
  GameObject& frame = eng.CreateObject("Frame", &rack);
  GameObject& shelf = MakeBox(eng, "Shelf", {0, 0, 0}, {4, 1, 4}, false);
  shelf.SetParent(&frame);
  eng.RunFrame();
  // Where a crate dropped onto the shelf comes to rest (a fresh one: a resting one sleeps).
  auto restsAt = [&](float fromY) {
    GameObject& crate = MakeBox(eng, "Crate", {0, fromY, 0}, {1, 1, 1}, false, 5);
    eng.RunSeconds(2);
    const float y = crate.transform().position().y;
    Destroy(&crate);
    return y;
  };
  rack.transform().SetPosition({0, -3, 0});  // two levels up
  EXPECT_NEAR(restsAt(0), -2, 0.05f);
  // Under the lift now, in the same place: the lift moves it, the rack no longer does.
  frame.SetParent(&lift);
  rack.transform().SetPosition({0, 20, 0});
  EXPECT_NEAR(restsAt(0), -2, 0.05f);
  lift.transform().SetPosition({0, -2, 0});
  EXPECT_NEAR(restsAt(0), -4, 0.05f);
}

// A world that loses a static collider without hearing its hooks (the engine steps another
// world) drops the collider's count from its ancestors, so their moves are no longer reported.
TEST(PhysicsStatics, AStaticColliderGoneWithoutItsHooksNoLongerWatchesItsAncestors) {
  struct Elsewhere final : rt::PhysicsWorld {
    void Advance(double, std::vector<rt::TriggerEntry>&) override {}
    uint64_t stepCount() const override { return 0; }
  };
  struct Case {
    const char* what;
    bool destroyObject;  // else only the collider
  };
  for (const Case& c : {Case{"collider removed", false}, Case{"its object destroyed", true}}) {
    SCOPED_TRACE(c.what);
    TestEngine eng;
    eng.runtime().ReplacePhysicsWorld(std::make_unique<Elsewhere>());
    rt::BulletPhysicsWorld world(eng.runtime());
    GameObject& street = eng.CreateObject("Street");
    GameObject& block = eng.CreateObject("Block", &street);
    GameObject& kerb = MakeBox(eng, "Kerb", {0, 0, 0}, {4, 0.2f, 0.3f}, false);
    kerb.SetParent(&block);
    auto* box = kerb.GetComponent<BoxCollider>();
    world.AddCollider(*box);
    std::vector<rt::TriggerEntry> entries;
    world.Advance(0, entries);
    auto& moves = eng.runtime().watchedMoves();
    moves.clear();
    street.transform().SetPosition({1, 0, 0});
    EXPECT_EQ(moves.size(), 1u) << "a move above a static collider is reported";
    world.Advance(rt::kPhysicsStepSeconds, entries);  // takes the report
    ASSERT_TRUE(moves.empty());

    if (c.destroyObject)
      Destroy(&kerb);
    else
      Destroy(box);
    eng.RunFrame();
    world.Advance(0, entries);  // finds the record whose component is gone
    ASSERT_EQ(world.colliderCount(), 0u);
    street.transform().SetPosition({2, 0, 0});
    block.transform().SetPosition({3, 0, 0});
    EXPECT_TRUE(moves.empty()) << "nothing static is left below them";
  }
}

// The sweep for such records looks at a few colliders a step; one gone far from where it looks
// is still found within one turn, quiet steps before and after included.
TEST(PhysicsStatics, AColliderGoneWithoutItsHooksIsFoundWithinOneTurnOfTheSweep) {
  struct Elsewhere final : rt::PhysicsWorld {
    void Advance(double, std::vector<rt::TriggerEntry>&) override {}
    uint64_t stepCount() const override { return 0; }
  };
  TestEngine eng;
  eng.runtime().ReplacePhysicsWorld(std::make_unique<Elsewhere>());
  rt::BulletPhysicsWorld world(eng.runtime());
  std::vector<BoxCollider*> boxes;
  for (int i = 0; i < 300; ++i) {
    GameObject& o = MakeBox(eng, "Post", {i * 3.0f, 0, 0}, {1, 1, 1}, false);
    boxes.push_back(o.GetComponent<BoxCollider>());
    world.AddCollider(*boxes.back());
  }
  std::vector<rt::TriggerEntry> entries;
  for (int i = 0; i < 20; ++i) world.Advance(rt::kPhysicsStepSeconds, entries);  // quiet steps
  ASSERT_EQ(world.colliderCount(), 300u);
  for (const int gone : {7, 150, 299}) {
    SCOPED_TRACE(gone);
    const size_t before = world.colliderCount();
    Destroy(boxes[static_cast<size_t>(gone)]);
    eng.RunFrame();
    for (int i = 0; i < 6 && world.colliderCount() == before; ++i)
      world.Advance(rt::kPhysicsStepSeconds, entries);
    EXPECT_EQ(world.colliderCount(), before - 1) << "300 colliders, 64 looked at a step";
  }
}

TEST(PhysicsStatics, MisuseOfABodyThatIsNotSimulatedLogsAndDoesNothing) {
  TestEngine eng;
  GameObject& o = eng.CreateObject("Off");
  auto& body = o.AddComponent<RigidBody>();
  body.SetEnabled(false);
  body.SetVelocity({1, 0, 0});
  body.AddForce({1, 0, 0});
  EXPECT_EQ(body.velocity(), Vec3{});
  EXPECT_EQ(eng.ErrorCount(), 2u);
  // Flags set while off take effect once it is on.
  body.SetKinematic(true);
  body.SetEnabled(true);
  o.transform().SetPosition({0, 3, 0});
  eng.RunSeconds(1);
  EXPECT_EQ(o.transform().position(), (Vec3{0, 3, 0}));
}

// A slope of `rise` metres over `run` metres along +z, `width` wide, starting at z = 0 (flat
// before it at y = 0 and after it at y = rise), as one mesh collider.
GameObject& MakeRamp(TestEngine& eng, float run, float rise, float width = 40) {
  GameObject& g = eng.CreateObject("Hill");
  auto& mesh = g.AddComponent<MeshCollider>();
  const float w = width / 2, far = 400;
  mesh.vertices = {{-w, 0, -far},   {w, 0, -far},   {-w, 0, 0},      {w, 0, 0},
                   {-w, rise, run}, {w, rise, run}, {-w, rise, far}, {w, rise, far}};
  for (uint32_t strip = 0; strip < 3; ++strip) {
    uint32_t a = strip * 2;
    mesh.indices.insert(mesh.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  return g;
}

TEST(PhysicsMeshGround, BoxesRestOnTheSlopeAndOnTheHigherGroundAboveIt) {
  TestEngine eng;
  MakeRamp(eng, 100, 10);
  GameObject& low = MakeBox(eng, "Low", {0, 3, -20}, {1, 1, 1}, false, 50);
  GameObject& high = MakeBox(eng, "High", {0, 13, 150}, {1, 1, 1}, false, 50);
  eng.RunSeconds(3);
  EXPECT_NEAR(low.transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(high.transform().position().y, 10.5f, 0.05f);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST(PhysicsMeshGround, ABusDrivesUpTheSlopeOnItsWheels) {
  TestEngine eng;
  MakeRamp(eng, 120, 8);
  VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus(), {0, 0.5f, -30});
  eng.RunFrames(20);
  Drive(eng, 0.8f);
  eng.RunSeconds(20);
  const Vec3 at = bus.transform().position();
  ASSERT_GT(at.z, 130) << "stuck on the slope at y " << at.y << " speed " << bus.speedKmh();
  EXPECT_NEAR(at.y, 8, 1.0f);
  EXPECT_GT(Uprightness(bus.gameObject()), 0.95f);
}

TEST(PhysicsMeshGround, MisusedMeshCollidersAreRefusedWithAnError) {
  struct Case {
    const char* what;
    bool trigger, onBody, oddIndices, pastEnd;
  };
  const Case cases[] = {{"trigger", true, false, false, false},
                        {"on a body", false, true, false, false},
                        {"two indices", false, false, true, false},
                        {"index past the vertices", false, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEngine eng;
    MakeGround(eng);
    GameObject& o = eng.CreateObject("Odd");
    o.transform().SetPosition({0, 2, 0});
    if (c.onBody) o.AddComponent<RigidBody>().massKg = 10;
    auto& mesh = o.AddComponent<MeshCollider>();
    mesh.isTrigger = c.trigger;
    mesh.vertices = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    if (c.oddIndices) mesh.indices = {0, 1};
    if (c.pastEnd) mesh.indices = {0, 1, 3};
    eng.RunSeconds(1);
    EXPECT_EQ(eng.ErrorCount(), 1u);
    if (c.onBody) {
      EXPECT_LT(o.transform().position().y, 1.5f) << "fell as a body without shape";
    }
  }
}

}  // namespace
}  // namespace bl::test
