#pragma once
// Exact overlap tests between the collider primitives, in world space. Trigger detection uses
// these after the broad phase, so a trigger reports a contact only where the shapes really meet.
#include <LinearMath/btTransform.h>

namespace bl::rt {

struct WorldBox {
  btVector3 center;
  btMatrix3x3 axes;  // columns are the box's local x, y, z in world space
  btVector3 half;    // half extents
};

struct WorldSphere {
  btVector3 center;
  btScalar radius;
};

// Touching counts as overlapping.
bool Overlaps(const WorldBox& a, const WorldBox& b);

// What the test of two boxes takes from their axes and sizes alone, so a pair tested again while
// neither box turns does only the part that depends on where they are (the same sums either way).
struct BoxPairAxes {
  btScalar r[3][3];    // b's axes in a's frame
  btScalar reach[15];  // the two radii summed along each tested axis
};
void PrepareBoxPair(const WorldBox& a, const WorldBox& b, BoxPairAxes& out);
bool Overlaps(const WorldBox& a, const WorldBox& b, const BoxPairAxes& axes);
bool Overlaps(const WorldBox& box, const WorldSphere& sphere);
bool Overlaps(const WorldSphere& a, const WorldSphere& b);

// World-space bounds of the shapes.
void BoundsOf(const WorldBox& box, btVector3& min, btVector3& max);
void BoundsOf(const WorldSphere& sphere, btVector3& min, btVector3& max);
// A box's bounds in parts: their half size, from its axes alone, then around its centre.
btVector3 BoxExtent(const btMatrix3x3& axes, const btVector3& half);
inline void BoundsAround(const btVector3& center, const btVector3& extent, btVector3& min,
                         btVector3& max) {
  min = center - extent;
  max = center + extent;
}

}  // namespace bl::rt
