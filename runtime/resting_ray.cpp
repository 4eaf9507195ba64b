#include "runtime/resting_ray.h"

#include <LinearMath/btAabbUtil2.h>

namespace bl::rt {

namespace {
// Slack around a ray within which the resting set's leaves are kept: a camera ray that follows
// a vehicle stays inside it for many frames.
constexpr btScalar kNearM = 4;
}  // namespace

void RayTestKeepingResting(btCollisionWorld& world, MovingOnlyBroadphase& broadphase,
                           const btVector3& a, const btVector3& b,
                           btCollisionWorld::RayResultCallback& cb, RestingNear& near) {
  btDbvt& resting = broadphase.m_sets[1];
  const uint64_t version = broadphase.restingVersion();
  btVector3 mn = a, mx = a;
  mn.setMin(b);
  mx.setMax(b);
  const bool kept = version != 0 && version == near.version && near.boxMin.x() <= mn.x() &&
                    near.boxMin.y() <= mn.y() && near.boxMin.z() <= mn.z() &&
                    mx.x() <= near.boxMax.x() && mx.y() <= near.boxMax.y() &&
                    mx.z() <= near.boxMax.z();
  if (!kept) {
    const btVector3 slack(kNearM, kNearM, kNearM);
    near.version = version;
    near.boxMin = mn - slack;
    near.boxMax = mx + slack;
    near.leaves.clear();
    ++near.gathers;
    ForEachLeafMeeting(resting, btDbvtVolume::FromMM(near.boxMin, near.boxMax), near.stack,
                       [&](const btDbvtNode* leaf) { near.leaves.push_back(leaf); });
  }
  // The moving set as Bullet walks it, the resting set out of its sight meanwhile.
  btDbvtNode* const restingRoot = resting.m_root;
  resting.m_root = nullptr;
  world.rayTest(a, b, cb);
  resting.m_root = restingRoot;
  if (near.leaves.empty()) return;
  // What Bullet's ray callback works out from the ray before the walk.
  btVector3 dir = b - a;
  dir.normalize();
  btVector3 inverse;
  unsigned signs[3];
  for (int i = 0; i < 3; ++i) {
    inverse[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
    signs[i] = inverse[i] < 0.0;
  }
  const btScalar lambdaMax = dir.dot(b - a);
  btTransform from, to;
  from.setIdentity();
  from.setOrigin(a);
  to.setIdentity();
  to.setOrigin(b);
  for (const btDbvtNode* leaf : near.leaves) {
    const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
    btScalar tmin = 1;
    if (!btRayAabb2(a, inverse, signs, bounds, tmin, 0, lambdaMax)) continue;
    if (cb.m_closestHitFraction == btScalar(0.f)) return;  // nothing can be nearer
    auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (cb.needsCollision(obj->getBroadphaseHandle()))
      btCollisionWorld::rayTestSingle(from, to, obj, obj->getCollisionShape(),
                                      obj->getWorldTransform(), cb);
  }
}

}  // namespace bl::rt
