// The follow camera: a smooth chase behind and above its target, aimed at the road ahead of it,
// pulled in front of scenery that would stand between it and the vehicle.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "runtime/bullet_world.h"
#include "runtime/physics_bullet.h"
#include "runtime/physics_convert.h"
#include "runtime/resting_ray.h"
#include "runtime/runtime_access.h"

namespace bl {

namespace {

// Per framing: the chase distance's scale, the height added to the chase height, the aim
// point's extra distance ahead.
struct Framing {
  float distanceScale, rise, lookAhead;
};
constexpr Framing kFramings[FollowCamera::kFramingCount] = {
    {1.0f, 2.4f, 0}, {1.45f, 5.5f, 6}, {0.72f, 1.0f, -2}};

constexpr float kAnchorHeightM = 2.4f;  // about the roof of a bus, where the view must reach
constexpr float kClearanceM = 0.5f;     // kept between the camera and what it pulls in front of
constexpr float kMinPullM = 2.5f;

struct ChasePose {
  Vec3 position;
  Vec3 lookAt;
  Vec3 drawn;  // where the vehicle is drawn in this frame
};

Vec3 FlatForward(const Quat& rotation) {
  Vec3 f = rotation * Vec3::Forward();
  f.y = 0;
  return f.SqrMagnitude() > 1e-8f ? f.Normalized() : Vec3::Forward();
}

}  // namespace

// What the camera keeps between frames: the resting leaves near its view's ray, and the
// target's vehicle when the target carries it (other callers ask the vehicle's object for other
// components every frame, so the object's own lookup keeps no answer for this one).
struct FollowCamera::Kept {
  rt::RestingNear near;
  Ref<VehicleController> vehicle;
  uint32_t components = 0;  // the target's, when its vehicle was looked up
};

namespace {

float SpeedAlong(const GameObject& target, Vec3 fwd, FollowCamera::Kept* kept) {
  VehicleController* vc = kept ? kept->vehicle.get() : nullptr;
  if (!vc || &vc->gameObject() != &target || kept->components != target.componentsVersion()) {
    vc = target.GetComponentInParent<VehicleController>();
    if (kept) {
      kept->vehicle = vc && &vc->gameObject() == &target ? vc : nullptr;
      kept->components = target.componentsVersion();
    }
  }
  if (vc) return vc->forwardSpeedMps();
  if (auto* rb = target.GetComponent<RigidBody>()) return Dot(rb->velocity(), fwd);
  return 0;
}

ChasePose Chase(const FollowCamera& cam, const GameObject& target, int framing,
                FollowCamera::Kept* kept = nullptr) {
  const Framing& f = kFramings[framing];
  // The vehicle as drawn in this frame: chasing its step poses would shake the view above 60 Hz.
  const Pose drawn = DrawnPose(target);
  const Vec3 pos = drawn.position;
  // Behind the vehicle on the ground plane, so pitching and rolling do not swing the view.
  const Vec3 fwd = FlatForward(drawn.rotation);
  const float speed = std::max(0.0f, SpeedAlong(target, fwd, kept));
  const float ahead = std::clamp(cam.lookAheadM + f.lookAhead + speed * cam.lookAheadPerMps, 0.0f,
                                 cam.maxLookAheadM);
  return {
      pos - fwd * (cam.chaseDistanceM * f.distanceScale) + Vec3::Up() * (cam.chaseHeightM + f.rise),
      pos + fwd * ahead + Vec3::Up() * cam.lookHeightM, pos};
}

// Only static solids stop the view (buildings, walls, posts, parked and traffic cars).
struct Closest : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return obj->isStaticObject() && obj->hasContactResponse() &&
           ClosestRayResultCallback::needsCollision(proxy);
  }
};

// Distance along from → to of the first static solid (buildings, walls, posts), or -1.
float SceneryHit(rt::BulletPhysicsWorld& world, Vec3 from, Vec3 to,
                 rt::RestingNear* near = nullptr) {
  const btVector3 a = rt::ToBt(from), b = rt::ToBt(to);
  Closest cb(a, b);
  btCollisionWorld& w = world.dynamicsWorld();
  auto* bp = near ? dynamic_cast<rt::MovingOnlyBroadphase*>(w.getBroadphase()) : nullptr;
  if (bp)
    rt::RayTestKeepingResting(w, *bp, a, b, cb, *near);
  else
    w.rayTest(a, b, cb);
  if (!cb.hasHit()) return -1;
  return static_cast<float>(cb.m_closestHitFraction) * (to - from).Magnitude();
}

// Fraction of the remaining gap closed in dt at the given stiffness (frame-rate independent).
float Approach(float stiffness, float dt) {
  return stiffness > 0 ? 1.0f - std::exp(-stiffness * dt) : 1.0f;
}

}  // namespace

FollowCamera::FollowCamera() = default;
FollowCamera::~FollowCamera() = default;

void FollowCamera::OnEnable() {
  snapped_ = false;
  if (rt::Runtime* r = RuntimeAccess::RuntimeOf(*this)) r->playerControls().Enabled(*this);
}

void FollowCamera::SetFraming(int f) { framing_ = std::clamp(f, 0, kFramingCount - 1); }

Vec3 FollowCamera::AnchorPoint() const {
  const GameObject* t = target.get();
  return t ? DrawnPose(*t).position + Vec3::Up() * kAnchorHeightM : transform().position();
}

Vec3 FollowCamera::ChasePoint() const {
  const GameObject* t = target.get();
  return t ? Chase(*this, *t, framing_).position : transform().position();
}

Vec3 FollowCamera::AimPoint() const {
  const GameObject* t = target.get();
  return t ? Chase(*this, *t, framing_).lookAt : transform().position() + transform().forward();
}

void FollowCamera::Snap() {
  GameObject* t = target.get();
  if (!t) return;
  ChasePose p = Chase(*this, *t, framing_);
  pulledInM_ = -1;
  if (avoidScenery) {
    if (auto* w = rt::BulletPhysicsWorld::Of(*this)) {
      const Vec3 anchor = AnchorPoint();
      float hit = SceneryHit(*w, anchor, p.position);
      if (hit >= 0) {
        pulledInM_ = std::max(kMinPullM, hit - kClearanceM);
        p.position = anchor + (p.position - anchor).Normalized() * pulledInM_;
      }
    }
  }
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
  if (!kept_) kept_ = std::make_unique<Kept>();
  ChasePose p = Chase(*this, *t, framing_, kept_.get());
  Transform& me = transform();
  Vec3 pos = Lerp(me.position(), p.position, Approach(positionStiffness, dt));
  if (avoidScenery) {
    if (auto* w = rt::BulletPhysicsWorld::Of(*this)) {
      // The view from the vehicle's roof out to where the camera would be: anything solid in
      // between pulls the camera in front of it at once; it drifts back out once clear.
      const Vec3 anchor = p.drawn + Vec3::Up() * kAnchorHeightM;  // AnchorPoint() of this frame
      const Vec3 out = pos - anchor;
      const float want = out.Magnitude();
      if (want > 1e-3f) {
        const Vec3 dir = out * (1 / want);
        float hit = SceneryHit(*w, anchor, anchor + dir * (want + kClearanceM), &kept_->near);
        float allowed = hit >= 0 ? std::max(kMinPullM, hit - kClearanceM) : want;
        if (pulledInM_ >= 0 && allowed > pulledInM_)
          allowed = std::min(allowed, pulledInM_ + (want - pulledInM_) * Approach(3, dt));
        if (allowed < want - 1e-3f) {
          pos = anchor + dir * allowed;
          pulledInM_ = allowed;
        } else {
          pulledInM_ = -1;
        }
      }
    }
  }
  Vec3 look = p.lookAt - pos;
  Quat rot = me.rotation();
  if (look.SqrMagnitude() > 1e-8f)
    rot = Nlerp(rot, Quat::LookRotation(look), Approach(rotationStiffness, dt));
  me.SetPositionAndRotation(pos, rot);
}

}  // namespace bl
