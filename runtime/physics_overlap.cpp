#include "runtime/physics_overlap.h"

#include <cmath>

namespace bl::rt {

namespace {
// Keeps near-parallel edge pairs from producing false separating axes.
constexpr btScalar kParallelEps = btScalar(1e-6);
}  // namespace

// Separating-axis test over the 15 axes of two oriented boxes.
bool Overlaps(const WorldBox& a, const WorldBox& b) {
  // b's axes in a's frame.
  btScalar r[3][3], absR[3][3];
  btVector3 ax[3] = {a.axes.getColumn(0), a.axes.getColumn(1), a.axes.getColumn(2)};
  btVector3 bx[3] = {b.axes.getColumn(0), b.axes.getColumn(1), b.axes.getColumn(2)};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = ax[i].dot(bx[j]);
      absR[i][j] = std::fabs(r[i][j]) + kParallelEps;
    }
  btVector3 d = b.center - a.center;
  btScalar t[3] = {d.dot(ax[0]), d.dot(ax[1]), d.dot(ax[2])};
  const btScalar* ha = &a.half[0];
  const btScalar* hb = &b.half[0];

  for (int i = 0; i < 3; ++i) {
    btScalar ra = ha[i];
    btScalar rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    btScalar ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
    btScalar rb = hb[j];
    btScalar proj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(proj) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      btScalar ra = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
      btScalar rb = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      btScalar proj = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(proj) > ra + rb) return false;
    }
  }
  return true;
}

bool Overlaps(const WorldBox& box, const WorldSphere& sphere) {
  btVector3 d = sphere.center - box.center;
  btScalar distSq = 0;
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
