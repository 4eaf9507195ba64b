#pragma once
// A ray cast through the world's broadphase for a ray that moves on a little at a time (the
// follow camera's): the leaves of the broadphase's resting set near the last rays are kept while
// that set stands, so its tree is not walked again each time.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <vector>

#include "runtime/bullet_world.h"

namespace bl::rt {

struct RestingNear {
  uint64_t version = 0;      // the resting version the leaves are of (0: none kept)
  btVector3 boxMin, boxMax;  // every resting leaf meeting this box is kept
  std::vector<const btDbvtNode*> leaves;
  std::vector<const btDbvtNode*> stack;
  int gathers = 0;  // how often the leaves were gathered anew
};

// world.rayTest(a, b, cb) with the resting set's part taken from the leaves kept in `near`
// (gathered again when the set has changed or the ray leaves their box): the moving set is
// walked by Bullet as in its own test; each kept leaf is asked what the resting set's walk asks
// of it (its ancestors contain it, so they pass whenever it does) and, when it passes, is tested
// as Bullet's ray callback tests it. The same objects are tested, so the closest hit fraction
// is the same (among objects tied at it another may be named).
void RayTestKeepingResting(btCollisionWorld& world, MovingOnlyBroadphase& broadphase,
                           const btVector3& a, const btVector3& b,
                           btCollisionWorld::RayResultCallback& cb, RestingNear& near);

}  // namespace bl::rt
