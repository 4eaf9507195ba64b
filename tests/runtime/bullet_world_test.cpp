// The world's own short cuts through Bullet's bounds pass and broadphase must leave Bullet in
// exactly the state its own code would: the same bounds to the bit, the same proxies in the same
// stage lists and trees, the same pairs in the same order.
#include "runtime/bullet_world.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace bl::rt {
namespace {

bool Same(const btVector3& a, const btVector3& b) {
  return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

btTransform RandomPose(std::mt19937& rng, bool turned) {
  std::uniform_real_distribution<float> pos(-300, 300), ang(-3.1f, 3.1f);
  const btQuaternion q = turned
                             ? btQuaternion(btVector3(ang(rng), 1, ang(rng)).normalized(), ang(rng))
                             : btQuaternion(btVector3(0, 1, 0), ang(rng));
  return btTransform(q, btVector3(pos(rng), pos(rng) * 0.1f, pos(rng)));
}

// A world of our own kind with nothing in it.
struct BareWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  MovingOnlyBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  MovingOnlyWorld world{&dispatcher, &broadphase, &solver, &config};
};

// What a kept result is checked against: every bit of x, y and z counts, the padding lane none.
TEST(SameBits, EveryBitOfEachLaneCountsAndThePaddingNone) {
  const btTransform base(btQuaternion(btVector3(0.3f, 1, -0.2f).normalized(), 0.7f),
                         btVector3(12.5f, -0.25f, 300));
  auto flip = [](btVector3& v, int lane, int bit) {
    uint32_t u;
    std::memcpy(&u, &v[lane], 4);
    u ^= 1u << bit;
    std::memcpy(&v[lane], &u, 4);
  };
  for (int row = 0; row < 4; ++row)
    for (int lane = 0; lane < 4; ++lane)
      for (int bit : {0, 22, 31}) {
        SCOPED_TRACE(testing::Message() << row << " " << lane << " " << bit);
        btTransform t = base;
        flip(row < 3 ? t.getBasis()[row] : t.getOrigin(), lane, bit);
        const bool counts = lane < 3;
        EXPECT_EQ(SameBits(t, base), !counts);
        if (row < 3) {
          EXPECT_EQ(SameBits(t.getBasis(), base.getBasis()), !counts);
        }
        if (row == 3) {
          EXPECT_EQ(SameBits(t.getOrigin(), base.getOrigin()), !counts);
        }
      }
  // -0 and +0 compare equal as numbers but are not the same bits.
  btTransform zero = base, negative = base;
  zero.getOrigin().setX(0);
  negative.getOrigin().setX(-0.0f);
  EXPECT_FALSE(SameBits(zero, negative));
}

// Bounds of a car-like compound (a box and a sphere off its centre) through a run of poses that
// keep or change their basis, children that move or are added, a new margin and no children.
TEST(BodyShapeBounds, AreTheCompoundsOwnToTheBitHoweverItsPoseAndChildrenChange) {
  std::mt19937 rng(18);
  btBoxShape box(btVector3(0.9f, 0.75f, 2.1f));
  btSphereShape ball(0.4f);
  BodyShape shape;
  BodyShape empty;
  shape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.75f, 0)), &box);
  shape.addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0.2f, 1, 1.5f)),
                      &ball);
  btTransform pose = RandomPose(rng, true);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    switch (i % 10) {
      case 0:
        pose = RandomPose(rng, i % 20 == 0);
        break;  // a new basis
      case 3:
        shape.updateChildTransform(1, RandomPose(rng, true));
        break;
      case 6:
        shape.setMargin(shape.getMargin() + 0.01f);
        break;
      default:
        pose.setOrigin(pose.getOrigin() + btVector3(0.13f, 0, -0.21f));
        break;  // glides
    }
    if (i == 200) shape.addChildShape(RandomPose(rng, true), &box);
    btVector3 mn, mx, wantMin, wantMax;
    shape.Bounds(pose, mn, mx);
    shape.btCompoundShape::getAabb(pose, wantMin, wantMax);
    ASSERT_TRUE(Same(mn, wantMin) && Same(mx, wantMax));
    empty.Bounds(pose, mn, mx);
    empty.btCompoundShape::getAabb(pose, wantMin, wantMax);
    ASSERT_TRUE(Same(mn, wantMin) && Same(mx, wantMax));
  }
}

// A kinematic body's bounds taken by the world are those of Bullet's own bounds pass.
TEST(BodyShapeBounds, AKinematicBodysProxyGetsTheBoundsOfBulletsOwnPass) {
  BareWorld bare;
  MovingOnlyWorld& world = bare.world;
  btBoxShape box(btVector3(0.9f, 0.75f, 2.1f));
  BodyShape shape;
  shape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.75f, 0)), &box);
  btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &shape));
  body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  world.addRigidBody(&body);
  std::mt19937 rng(7);
  btTransform pose = RandomPose(rng, false);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    pose.setOrigin(pose.getOrigin() + btVector3(0.1f, 0, 0.2f));
    if (i % 7 == 0) pose = RandomPose(rng, i % 14 == 0);
    body.setWorldTransform(pose);
    world.UpdateBounds(&body);
    const btVector3 gotMin = body.getBroadphaseHandle()->m_aabbMin;
    const btVector3 gotMax = body.getBroadphaseHandle()->m_aabbMax;
    world.updateSingleAabb(&body);
    EXPECT_TRUE(Same(gotMin, body.getBroadphaseHandle()->m_aabbMin));
    EXPECT_TRUE(Same(gotMax, body.getBroadphaseHandle()->m_aabbMax));
  }
  world.removeRigidBody(&body);
}

// The step's bounds pass gives a kinematic body that was not moved since its bounds were taken
// the bounds it had; any pose set, shape set or new proxy since has them taken afresh.
TEST(BodyShapeBounds, TheBoundsPassGivesKinematicBodiesBulletsOwnBoundsWhetherMovedOrNot) {
  BareWorld bare;
  MovingOnlyWorld& world = bare.world;
  btBoxShape box(btVector3(0.9f, 0.75f, 2.1f));
  btSphereShape ball(0.05f), bigBall(0.6f);
  BodyShape shape;
  shape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.75f, 0)), &box);
  std::mt19937 rng(11);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int i = 0; i < 4; ++i) {
    btCollisionShape* s = i == 0 ? static_cast<btCollisionShape*>(&shape) : &ball;
    auto body =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, s));
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
    body->setWorldTransform(RandomPose(rng, true));
    world.addRigidBody(body.get());
    bodies.push_back(std::move(body));
  }
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                            gContactBreakingThreshold);
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE(step);
    btRigidBody& glider = *bodies[0];
    if (step % 4 != 3) {  // glides, bounded before the pass, and rests now and then
      btTransform pose = glider.getWorldTransform();
      pose.setOrigin(pose.getOrigin() + btVector3(0.2f, 0, 0.1f));
      glider.setWorldTransform(pose);
      glider.setInterpolationWorldTransform(pose);
      world.UpdateBounds(&glider);
    }
    if (step % 10 == 5) bodies[1]->setWorldTransform(RandomPose(rng, true));  // left to the pass
    if (step == 40) bodies[2]->setCollisionShape(&bigBall);
    if (step == 70) {  // a new proxy, made with bounds of its own
      world.removeRigidBody(bodies[3].get());
      world.addRigidBody(bodies[3].get());
    }
    world.performDiscreteCollisionDetection();
    for (const auto& body : bodies) {
      btVector3 mn, mx;
      body->getCollisionShape()->getAabb(body->getWorldTransform(), mn, mx);
      const auto* proxy = static_cast<const btDbvtProxy*>(body->getBroadphaseHandle());
      ASSERT_TRUE(Same(proxy->m_aabbMin, mn - threshold));
      ASSERT_TRUE(Same(proxy->m_aabbMax, mx + threshold));
      ASSERT_NE(proxy->stage, btDbvtBroadphase::STAGECOUNT);  // kept in the moving set
    }
  }
  for (const auto& body : bodies) world.removeRigidBody(body.get());
}

// Two broadphases, one taking the short path for bounds that stay inside their padded leaves
// and one the library's path every time, driven through the same creations, glides, jumps, rests
// and steps, end every step in the same state.
TEST(MovingOnlyBroadphase, TheShortPathLeavesTheBroadphaseAsTheLibrarysPathDoes) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  MovingOnlyBroadphase shortcut, library;
  library.SetShortPath(false);
  // Padded ahead as the world pads them, so most moves stay inside their leaves.
  shortcut.m_prediction = library.m_prediction = 1;
  struct Body {
    btVector3 centre, half;
    int group, mask;
  };
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> pos(-60, 60), size(0.3f, 3), unit(0, 1);
  std::vector<Body> bodies;
  std::vector<btBroadphaseProxy*> a, b;
  for (int i = 0; i < 60; ++i) {
    // A third static scenery, a third kinematic, a third dynamic.
    const int kind = i % 3;
    const int group =
        kind == 2 ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    const int mask = kind == 2 ? btBroadphaseProxy::AllFilter
                               : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    bodies.push_back(
        {btVector3(pos(rng), 0, pos(rng)), btVector3(size(rng), 1, size(rng)), group, mask});
    const Body& o = bodies.back();
    a.push_back(shortcut.createProxy(o.centre - o.half, o.centre + o.half, BOX_SHAPE_PROXYTYPE,
                                     &bodies, group, mask, &dispatcher));
    b.push_back(library.createProxy(o.centre - o.half, o.centre + o.half, BOX_SHAPE_PROXYTYPE,
                                    &bodies, group, mask, &dispatcher));
  }
  auto index = [](const std::vector<btBroadphaseProxy*>& all, const btBroadphaseProxy* p) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == p) return static_cast<int>(i);
    return -1;
  };
  auto leaves = [&](const btDbvt& tree, const std::vector<btBroadphaseProxy*>& all) {
    std::vector<int> order;
    std::vector<const btDbvtNode*> stack;
    if (tree.m_root) stack.push_back(tree.m_root);
    while (!stack.empty()) {
      const btDbvtNode* n = stack.back();
      stack.pop_back();
      if (n->isinternal()) {
        stack.push_back(n->childs[0]);
        stack.push_back(n->childs[1]);
      } else {
        order.push_back(index(all, static_cast<const btBroadphaseProxy*>(n->data)));
      }
    }
    return order;
  };
  auto state = [&](btDbvtBroadphase& bp, const std::vector<btBroadphaseProxy*>& all) {
    std::vector<float> s;
    for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage)
      for (const btDbvtProxy* p = bp.m_stageRoots[stage]; p; p = p->links[1])
        s.push_back(static_cast<float>(index(all, p) + 1000 * stage));
    for (const btBroadphaseProxy* p : all) {
      const auto* d = static_cast<const btDbvtProxy*>(p);
      for (int k = 0; k < 3; ++k)
        s.insert(s.end(), {d->m_aabbMin[k], d->m_aabbMax[k], d->leaf->volume.Mins()[k],
                           d->leaf->volume.Maxs()[k]});
    }
    for (const btDbvt& tree : bp.m_sets)
      for (int leaf : leaves(tree, all)) s.push_back(static_cast<float>(leaf));
    const btBroadphasePairArray& pairs = bp.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      s.push_back(static_cast<float>(index(all, pairs[i].m_pProxy0)));
      s.push_back(static_cast<float>(index(all, pairs[i].m_pProxy1)));
    }
    s.push_back(static_cast<float>(bp.m_updates_call));
    s.push_back(static_cast<float>(bp.m_updates_done));
    return s;
  };
  unsigned inside = 0;  // moves that stayed inside their leaves, so took the short path
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < bodies.size(); ++i) {
      Body& o = bodies[i];
      const int kind = static_cast<int>(i % 3);
      if (kind == 0 && step != 150) continue;           // scenery moves once
      if (kind == 1 && (step / 40) % 3 == 2) continue;  // kinematic bodies stop now and then
      const float r = unit(rng);
      if (r < 0.03f)
        o.centre = btVector3(pos(rng), 0, pos(rng));  // a jump
      else
        o.centre += btVector3(0.15f, 0, -0.1f) * (kind == 2 ? 2.0f : 1.0f);
      const auto* proxy = static_cast<const btDbvtProxy*>(a[i]);
      inside +=
          proxy->stage != btDbvtBroadphase::STAGECOUNT &&
          proxy->leaf->volume.Contain(btDbvtVolume::FromMM(o.centre - o.half, o.centre + o.half));
      shortcut.setAabb(a[i], o.centre - o.half, o.centre + o.half, &dispatcher);
      library.setAabb(b[i], o.centre - o.half, o.centre + o.half, &dispatcher);
    }
    shortcut.calculateOverlappingPairs(&dispatcher);
    library.calculateOverlappingPairs(&dispatcher);
    ASSERT_EQ(state(shortcut, a), state(library, b));
  }
  EXPECT_GT(inside, 4000u);
  EXPECT_GT(shortcut.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    shortcut.destroyProxy(a[i], &dispatcher);
    library.destroyProxy(b[i], &dispatcher);
  }
}

}  // namespace
}  // namespace bl::rt
