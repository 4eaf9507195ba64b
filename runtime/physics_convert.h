#pragma once
// Conversions between the game's math types and Bullet's (same axes, same quaternion order).
#include <LinearMath/btTransform.h>

#include "platform/math.h"
#include "platform/object.h"

namespace bl::rt {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline Quat FromBt(const btQuaternion& q) {
  return Quat{static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
              static_cast<float>(q.w())}
      .Normalized();
}

// An object's world pose in one walk up its parents, by the same steps as Transform's position()
// and rotation() (which walk them once each, the rotation twice over), so bit for bit theirs.
inline btTransform WorldPose(const GameObject& o) {
  constexpr int kMaxDepth = 16;
  const Transform* chain[kMaxDepth];
  int n = 0;
  for (const GameObject* a = o.parent(); a; a = a->parent()) {
    if (n == kMaxDepth)
      return btTransform(ToBt(o.transform().rotation()), ToBt(o.transform().position()));
    chain[n++] = &a->transform();
  }
  const Transform& t = o.transform();
  Vec3 p = t.localPosition();
  for (int i = 0; i < n; ++i)
    p = chain[i]->localRotation() * Scale(chain[i]->localScale(), p) + chain[i]->localPosition();
  Quat r = t.localRotation();
  if (n > 0) {
    r = chain[n - 1]->localRotation();
    for (int i = n - 2; i >= 0; --i) r = (r * chain[i]->localRotation()).Normalized();
    r = (r * t.localRotation()).Normalized();
  }
  return btTransform(ToBt(r), ToBt(p));
}

}  // namespace bl::rt
