/*
 * Builds the camera and light matrices and tests spheres against the volume they enclose. Matrices
 * act on column vectors, so a combined one is projection times view. FrustumPlanes takes such a
 * product and yields six inward-facing planes, which SphereVisible then checks one by one.
 */
#pragma once
// Matrices and view volumes of the renderer's passes.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/math.h"

namespace bl::desktop {

// Column-major 4×4 matrix, as GL wants it.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
};

inline Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

// View from a pose whose forward is +z: the view looks down −z with +x right and +y up.
inline Mat4 ViewFrom(Vec3 pos, Vec3 right, Vec3 up, Vec3 forward) {
  Mat4 v;
  const Vec3 rows[3] = {right, up, -forward};
  for (int r = 0; r < 3; ++r) {
    v.at(r, 0) = rows[r].x;
    v.at(r, 1) = rows[r].y;
    v.at(r, 2) = rows[r].z;
    // Moves the camera to the origin: the position itself maps to zero on all three axes.
    v.at(r, 3) = -Dot(rows[r], pos);
  }
  return v;
}

inline Mat4 Perspective(float fovYDeg, float aspect, float n, float f) {
  Mat4 p;
  float t = 1.0f / std::tan(fovYDeg * kDegToRad * 0.5f);
  std::fill(std::begin(p.m), std::end(p.m), 0.0f);
  p.at(0, 0) = t / aspect;
  p.at(1, 1) = t;
  // Maps the near plane to depth -1 and the far plane to 1 after the divide by w, which is -z.
  // With n = 1 and f = 3 the terms are -2 and -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
  p.at(2, 2) = -(f + n) / (f - n);
  p.at(2, 3) = -2 * f * n / (f - n);
  p.at(3, 2) = -1;
  return p;
}

inline Mat4 Ortho(float halfW, float halfH, float n, float f) {
  // Starts as the identity, so w stays 1 and there is no perspective divide.
  Mat4 p;
  p.at(0, 0) = 1 / halfW;
  p.at(1, 1) = 1 / halfH;
  p.at(2, 2) = -2 / (f - n);
  p.at(2, 3) = -(f + n) / (f - n);
  return p;
}

// False when `in` is singular.
bool Invert(const Mat4& in, Mat4& out);

struct Plane {
  float a, b, c, d;
};

inline void FrustumPlanes(const Mat4& vp, Plane out[6]) {
  auto row = [&](int r) { return Plane{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
  Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Plane p, Plane q, float s) {
    return Plane{p.a + s * q.a, p.b + s * q.b, p.c + s * q.c, p.d + s * q.d};
  };
  // A point is inside when -w <= x <= w, and likewise for y and z; each sum or difference of rows
  // is one of these six bounds.
  out[0] = add(r3, r0, 1);
  out[1] = add(r3, r0, -1);
  out[2] = add(r3, r1, 1);
  out[3] = add(r3, r1, -1);
  out[4] = add(r3, r2, 1);
  out[5] = add(r3, r2, -1);
  // Unit normals make the plane value a true distance, which SphereVisible compares with a radius.
  for (int i = 0; i < 6; ++i) {
    float n = std::sqrt(out[i].a * out[i].a + out[i].b * out[i].b + out[i].c * out[i].c);
    if (n > 0) out[i] = {out[i].a / n, out[i].b / n, out[i].c / n, out[i].d / n};
  }
}

// May keep a sphere that lies just outside a corner, but never rejects one that touches the
// volume.
inline bool SphereVisible(const Plane planes[6], Vec3 c, float r) {
  for (int i = 0; i < 6; ++i)
    if (planes[i].a * c.x + planes[i].b * c.y + planes[i].c * c.z + planes[i].d < -r) return false;
  return true;
}

}  // namespace bl::desktop
