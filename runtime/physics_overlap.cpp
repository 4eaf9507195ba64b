/*
 * Tells whether boxes and spheres meet, and works out their axis-aligned bounds. Two boxes go
 * through PrepareBoxPair, which stores relative axes and summed radii in a BoxPairAxes, then
 * through the three-argument Overlaps, which sets the centre offset against them. A caller may
 * keep that BoxPairAxes while only centres move, but must prepare it again once a box turns or
 * changes size.
 */
#include "runtime/physics_overlap.h"

#include <cmath>

namespace bl::rt {

namespace {
// Keeps near-parallel edge pairs from producing false separating axes.
constexpr btScalar kParallelEps = btScalar(1e-6);
}  // namespace

// Separating-axis test over the 15 axes of two oriented boxes.
bool Overlaps(const WorldBox& a, const WorldBox& b) {
  BoxPairAxes axes;
  PrepareBoxPair(a, b, axes);
  return Overlaps(a, b, axes);
}

// Fills reach in the order the test reads it: a's three axes, b's three, then the nine edge pairs
// with a's edge in the outer loop. Reordering one side alone would compare offsets with the wrong
// radii.
void PrepareBoxPair(const WorldBox& a, const WorldBox& b, BoxPairAxes& out) {
  btScalar absR[3][3];
  const btVector3 ax[3] = {a.axes.getColumn(0), a.axes.getColumn(1), a.axes.getColumn(2)};
  const btVector3 bx[3] = {b.axes.getColumn(0), b.axes.getColumn(1), b.axes.getColumn(2)};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out.r[i][j] = ax[i].dot(bx[j]);
      absR[i][j] = std::fabs(out.r[i][j]) + kParallelEps;
    }
  const btScalar* ha = &a.half[0];
  const btScalar* hb = &b.half[0];
  btScalar* reach = out.reach;
  for (int i = 0; i < 3; ++i) {
    const btScalar ra = ha[i];
    const btScalar rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    *reach++ = ra + rb;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
    const btScalar rb = hb[j];
    *reach++ = ra + rb;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
      const btScalar rb = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      *reach++ = ra + rb;
    }
  }
}

bool Overlaps(const WorldBox& a, const WorldBox& b, const BoxPairAxes& axes) {
  const btVector3 d = b.center - a.center;
  const btScalar t[3] = {d.dot(a.axes.getColumn(0)), d.dot(a.axes.getColumn(1)),
                         d.dot(a.axes.getColumn(2))};
  const btScalar(&r)[3][3] = axes.r;
  const btScalar* reach = axes.reach;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i]) > *reach++) return false;
  for (int j = 0; j < 3; ++j) {
    const btScalar proj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(proj) > *reach++) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      // The offset along the cross product of a's axis i and b's axis j. The axis is left
      // unnormalised because its length scales proj and reach alike.
      const btScalar proj = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(proj) > *reach++) return false;
    }
  }
  return true;
}

bool Overlaps(const WorldBox& box, const WorldSphere& sphere) {
  btVector3 d = sphere.center - box.center;
  btScalar distSq = 0;
  // Sums the squared distance from the sphere's centre to the box over the axes where it lies
  // outside. With half extents of 1, a local offset of (2, 0.5, 0) gives 1, so radius 1 just
  // touches; a centre inside gives 0.
  for (int i = 0; i < 3; ++i) {
    btScalar local = d.dot(box.axes.getColumn(i));
    btScalar excess = std::fabs(local) - box.half[i];
    if (excess > 0) distSq += excess * excess;
  }
  return distSq <= sphere.radius * sphere.radius;
}

bool Overlaps(const WorldSphere& a, const WorldSphere& b) {
  btScalar r = a.radius + b.radius;
  return (a.center - b.center).length2() <= r * r;
}

btVector3 BoxExtent(const btMatrix3x3& axes, const btVector3& half) {
  btVector3 extent;
  for (int i = 0; i < 3; ++i) {
    // Row i holds the world-axis i part of each box axis. Half extents of 1 turned 45 degrees
    // about z give about 1.414 on x and y, and 1 on z.
    const btVector3& row = axes[i];
    extent[i] = std::fabs(row.x()) * half.x() + std::fabs(row.y()) * half.y() +
                std::fabs(row.z()) * half.z();
  }
  return extent;
}

void BoundsOf(const WorldBox& box, btVector3& min, btVector3& max) {
  BoundsAround(box.center, BoxExtent(box.axes, box.half), min, max);
}

void BoundsOf(const WorldSphere& sphere, btVector3& min, btVector3& max) {
  BoundsAround(sphere.center, btVector3(sphere.radius, sphere.radius, sphere.radius), min, max);
}

}  // namespace bl::rt
