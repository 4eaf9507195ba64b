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

namespace detail {
constexpr int kMaxPoseDepth = 16;
// The object's ancestors, nearest first; -1 when there are more than kMaxPoseDepth.
inline int Ancestors(const GameObject& o, const Transform* (&chain)[kMaxPoseDepth]) {
  int n = 0;
  for (const GameObject* a = o.parent(); a; a = a->parent()) {
    if (n == kMaxPoseDepth) return -1;
    chain[n++] = &a->transform();
  }
  return n;
}
[[gnu::always_inline]] inline Vec3 PositionUp(const Transform& t, const Transform* const* chain,
                                              int n) {
  Vec3 p = t.localPosition();
  for (int i = 0; i < n; ++i)
    p = chain[i]->plain() ? p + Vec3{}
                          : chain[i]->localRotation() * Scale(chain[i]->localScale(), p) +
                                chain[i]->localPosition();
  return p;
}
}  // namespace detail

// An object's world position by the same steps as WorldPose's (so Transform's).
inline Vec3 WorldPosition(const GameObject& o) {
  const Transform* chain[detail::kMaxPoseDepth] = {};
  const int n = detail::Ancestors(o, chain);
  return n < 0 ? o.transform().position() : detail::PositionUp(o.transform(), chain, n);
}

// An object's world pose in one walk up its parents, by the same steps as Transform's position()
// and rotation() (which walk them once each, the rotation twice over), so bit for bit theirs.
inline btTransform WorldPose(const GameObject& o) {
  const Transform* chain[detail::kMaxPoseDepth] = {};
  const int n = detail::Ancestors(o, chain);
  if (n < 0) return btTransform(ToBt(o.transform().rotation()), ToBt(o.transform().position()));
  const Transform& t = o.transform();
  const Vec3 p = detail::PositionUp(t, chain, n);
  Quat r = t.localRotation();
  if (n > 0) {
    r = chain[n - 1]->localRotation();
    for (int i = n - 2; i >= 0; --i) r = (r * chain[i]->localRotation()).Normalized();
    r = (r * t.localRotation()).Normalized();
  }
  return btTransform(ToBt(r), ToBt(p));
}

}  // namespace bl::rt
