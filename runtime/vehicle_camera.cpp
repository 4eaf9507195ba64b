// The follow camera: a smooth chase behind and above its target, looking at it.
#include <cmath>

#include "platform/engine.h"
#include "platform/physics.h"
#include "runtime/physics_bullet.h"

namespace bl {

namespace {

struct ChasePose {
  Vec3 position;
  Vec3 lookAt;
};

ChasePose Chase(const FollowCamera& cam, const GameObject& target) {
  // The vehicle as drawn in this frame: chasing its step poses would shake the view above 60 Hz.
  const Pose drawn = DrawnPose(target);
  Vec3 pos = drawn.position;
  // Behind the vehicle on the ground plane, so pitching and rolling do not swing the view.
  Vec3 back = drawn.rotation * Vec3::Forward();
  back.y = 0;
  back = back.SqrMagnitude() > 1e-8f ? back.Normalized() : Vec3::Forward();
  return {pos - back * cam.chaseDistanceM + Vec3::Up() * cam.chaseHeightM,
          pos + Vec3::Up() * cam.lookHeightM};
}

// Fraction of the remaining gap closed in dt at the given stiffness (frame-rate independent).
float Approach(float stiffness, float dt) {
  return stiffness > 0 ? 1.0f - std::exp(-stiffness * dt) : 1.0f;
}

}  // namespace

void FollowCamera::OnEnable() {
  snapped_ = false;
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->AddCamera(*this);
}

void FollowCamera::Snap() {
  GameObject* t = target.get();
  if (!t) return;
  ChasePose p = Chase(*this, *t);
  Quat rot = Quat::LookRotation(p.lookAt - p.position);
  transform().SetPositionAndRotation(p.position, rot);
  snapped_ = true;
}

void FollowCamera::OnLateUpdate() {
  GameObject* t = target.get();
  if (!t) return;
  if (!snapped_) {
    Snap();
    return;
  }
  float dt = engine().time().deltaTime();
  if (!(dt > 0)) return;
  ChasePose p = Chase(*this, *t);
  Transform& me = transform();
  Vec3 pos = Lerp(me.position(), p.position, Approach(positionStiffness, dt));
  Vec3 look = p.lookAt - pos;
  Quat rot = me.rotation();
  if (look.SqrMagnitude() > 1e-8f)
    rot = Nlerp(rot, Quat::LookRotation(look), Approach(rotationStiffness, dt));
  me.SetPositionAndRotation(pos, rot);
}

}  // namespace bl
