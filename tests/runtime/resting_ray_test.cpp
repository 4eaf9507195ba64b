// A ray that keeps the resting set's leaves near it between casts meets what Bullet's own ray
// test meets, to the bit, while scenery is added, moved and removed and traffic stops (so joins
// the resting set) and sets off again.
#include "runtime/resting_ray.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/bullet_world.h"

namespace bl::rt {
namespace {

uint32_t Bits(btScalar f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Static solids stop it, as they stop the follow camera's view.
struct Closest : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return obj->isStaticObject() && ClosestRayResultCallback::needsCollision(proxy);
  }
};

// Notes every object the broadphase hands over and tests none.
struct Asked : btCollisionWorld::RayResultCallback {
  mutable std::vector<const void*> objects;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    objects.push_back(proxy->m_clientObject);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override { return 1; }
};

TEST(RestingRay, MeetsWhatBulletsRayTestMeetsWhileTheRestingSetChanges) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  MovingOnlyBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  MovingOnlyWorld world(&dispatcher, &broadphase, &solver, &config);
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> pos(-90, 90), size(0.3f, 6), ang(-3.1f, 3.1f);
  btBoxShape post(btVector3(0.2f, 2, 0.2f)), block(btVector3(4, 6, 3)),
      car(btVector3(0.9f, 0.7f, 2.1f));

  std::vector<std::unique_ptr<btCollisionObject>> scenery;
  auto addScenery = [&] {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(scenery.size() % 3 == 0 ? &block : &post);
    o->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), ang(rng)),
                                     btVector3(pos(rng), size(rng) - 1, pos(rng))));
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    scenery.push_back(std::move(o));
  };
  for (int i = 0; i < 240; ++i) addScenery();
  struct Traffic {
    std::unique_ptr<btRigidBody> body;
    float radius, phase;
  };
  std::vector<Traffic> traffic;
  for (int i = 0; i < 30; ++i) {
    auto body =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &car));
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body.get());
    traffic.push_back({std::move(body), 10 + 2.5f * static_cast<float>(i), ang(rng)});
  }

  // A car that drives across the camera's ray now and then (traffic never rests: it is active);
  // a wall put across the ray (joining the resting set), moved along it (leaving the set, and
  // joining it again) and taken away.
  auto parker =
      std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &car));
  parker->setCollisionFlags(parker->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  parker->setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(parker.get());
  btCollisionObject marker;
  btBoxShape wall(btVector3(1.5f, 2, 1));
  marker.setCollisionShape(&wall);
  marker.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);

  RestingNear camera, elsewhere;  // the camera's ray and the odd ray anywhere keep their own
  int hits = 0, casts = 0, keptLeaves = 0;
  for (int step = 0; step < 900; ++step) {
    SCOPED_TRACE(step);
    const float t = static_cast<float>(step) / 60;
    // Traffic drives round in circles; each car stands still for a while now and then.
    for (size_t i = 0; i < traffic.size(); ++i) {
      if ((step / 50 + static_cast<int>(i)) % 4 == 0) continue;
      const float a = traffic[i].phase + t * 8 / traffic[i].radius;
      traffic[i].body->setWorldTransform(btTransform(
          btQuaternion(btVector3(0, 1, 0), a),
          btVector3(traffic[i].radius * std::cos(a), 0.7f, traffic[i].radius * std::sin(a))));
      world.UpdateBounds(traffic[i].body.get());
    }
    // The camera sways a little, looking back from a roof at z = 100 towards -z.
    const btVector3 roof(-20 + 0.3f * std::sin(t * 0.5f), 2.4f, 100);
    const btVector3 behind = roof + btVector3(0.3f * std::sin(t), 2 + 0.5f * std::sin(t), -14);
    const int phase = step % 200;
    if (phase < 60 || phase >= 140) {  // driving, onto the ray and off it again
      const float x = -20 + 0.4f * static_cast<float>(phase < 60 ? phase - 60 : phase - 140);
      parker->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 0.7f, 93)));
      world.UpdateBounds(parker.get());
    }
    if (step == 250) {
      marker.setWorldTransform(
          btTransform(btQuaternion::getIdentity(), roof + btVector3(0, 0, -4)));
      world.addCollisionObject(&marker, btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    if (step == 450) {
      marker.getWorldTransform().getOrigin() += btVector3(0, 0, -3);
      world.updateSingleAabb(&marker);
    }
    if (step == 650) world.removeCollisionObject(&marker);
    // Scenery elsewhere comes, is moved and goes.
    if (step % 90 == 30) addScenery();
    if (step % 90 == 60) {
      world.removeCollisionObject(scenery.front().get());
      scenery.erase(scenery.begin());
    }
    if (step % 120 == 100) {
      btCollisionObject& o = *scenery[static_cast<size_t>(step) % scenery.size()];
      o.getWorldTransform().getOrigin() += btVector3(3, 0, -2);
      world.updateSingleAabb(&o);
    }
    world.stepSimulation(btScalar(1) / 60, 0);
    struct Ray {
      btVector3 from, to;
      RestingNear* near;
    };
    std::vector<Ray> rays{{roof, behind, &camera}};
    if (step % 7 == 0)
      rays.push_back(
          {btVector3(pos(rng), 1, pos(rng)), btVector3(pos(rng), 3, pos(rng)), &elsewhere});
    if (step % 11 == 0) rays.push_back({roof, roof + btVector3(0, 0, -15), &elsewhere});  // axis
    for (const Ray& r : rays) {
      Closest want(r.from, r.to), got(r.from, r.to);
      world.rayTest(r.from, r.to, want);
      RayTestKeepingResting(world, broadphase, r.from, r.to, got, *r.near);
      ASSERT_EQ(got.hasHit(), want.hasHit());
      ASSERT_EQ(Bits(got.m_closestHitFraction), Bits(want.m_closestHitFraction));
      Asked bullet, kept;
      world.rayTest(r.from, r.to, bullet);
      RayTestKeepingResting(world, broadphase, r.from, r.to, kept, *r.near);
      std::sort(bullet.objects.begin(), bullet.objects.end());
      std::sort(kept.objects.begin(), kept.objects.end());
      ASSERT_EQ(kept.objects, bullet.objects);
      hits += want.hasHit();
      ++casts;
      keptLeaves += static_cast<int>(r.near->leaves.size());
    }
  }
  // The rays met things, from leaves that were kept; the camera gathered far less often than
  // it cast.
  EXPECT_GT(hits, casts / 4);
  EXPECT_GT(keptLeaves, casts);
  EXPECT_LT(camera.gathers, 900 / 4);
  world.removeRigidBody(parker.get());
  for (auto& o : scenery) world.removeCollisionObject(o.get());
  for (auto& c : traffic) world.removeRigidBody(c.body.get());
}

}  // namespace
}  // namespace bl::rt
