// Vehicles in the physics world: Bullet raycast vehicles on the chassis bodies, the controls
// applied to them each step, and the player's controls built from the input sources.
#include "runtime/vehicle_sim.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/bullet_world.h"
#include "runtime/physics_bullet.h"
#include "runtime/physics_convert.h"
#include "runtime/runtime_access.h"

namespace bl::rt {

namespace {

constexpr btScalar kGravity = btScalar(9.81);
constexpr float kRollingResistance = 0.015f;  // of the vehicle's weight, while not driven

// Ray against a box in its own frame (slab test). A ray that starts inside hits nothing.
bool RayBox(const btTransform& pose, const btVector3& half, const btVector3& from,
            const btVector3& to, btScalar& fraction, btVector3& normal) {
  btTransform inv = pose.inverse();
  btVector3 o = inv(from), d = inv(to) - o;
  btScalar tmin = 0, tmax = 1;
  int axis = -1;
  btScalar side = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < btScalar(1e-12)) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
    btScalar s = -1;
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      side = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (axis < 0) return false;
  btVector3 n(0, 0, 0);
  n[axis] = side;
  fraction = tmin;
  normal = pose.getBasis() * n;
  return true;
}

bool RaySphere(const btVector3& centre, btScalar radius, const btVector3& from, const btVector3& to,
               btScalar& fraction, btVector3& normal) {
  btVector3 d = to - from, m = from - centre;
  btScalar a = d.dot(d), b = m.dot(d), c = m.dot(m) - radius * radius;
  if (c <= 0 || a <= 0) return false;  // starts inside
  btScalar disc = b * b - a * c;
  if (disc < 0) return false;
  btScalar t = (-b - std::sqrt(disc)) / a;
  if (t < 0 || t > 1) return false;
  fraction = t;
  normal = (from + d * t - centre).normalized();
  return true;
}

// Wheel rays, against the exact box and sphere shapes the colliders are made of (Bullet's
// general convex ray cast loses precision on the large boxes roads and ground are made of).
// The vehicle's own chassis is never hit.
// The nearest triangle of mesh ground along the ray, its normal facing the ray's start.
bool RayMesh(const btBvhTriangleMeshShape& mesh, const btTransform& pose, const btVector3& from,
             const btVector3& to, btScalar& fraction, btVector3& normal) {
  struct Nearest : btTriangleRaycastCallback {
    using btTriangleRaycastCallback::btTriangleRaycastCallback;
    btScalar best = 2;
    btVector3 n{0, 1, 0};
    btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int, int) override {
      if (hitFraction < best) {
        best = hitFraction;
        n = hitNormalLocal;
      }
      return hitFraction;
    }
  };
  const btTransform inv = pose.inverse();
  const btVector3 a = inv * from, b = inv * to;
  Nearest cb(a, b);
  const_cast<btBvhTriangleMeshShape&>(mesh).performRaycast(&cb, a, b);
  if (cb.best > 1) return false;
  btVector3 local = cb.n.normalized();
  if (local.dot(b - a) > 0) local = -local;
  fraction = cb.best;
  normal = pose.getBasis() * local;
  return true;
}

// Slack around the box of a step's wheel rays: far more than any rounding of where they lie.
constexpr btScalar kGatherMarginM = btScalar(0.05);
// The resting set's leaves are kept from a box this much wider, so a bus at town speed takes
// them again every dozen steps.
constexpr btScalar kKeepMarginM = btScalar(2);

class ChassisRaycaster final : public btVehicleRaycaster {
 public:
  ChassisRaycaster(btDynamicsWorld& world, const btCollisionObject& chassis)
      : world_(world),
        chassis_(chassis),
        broadphase_(dynamic_cast<btDbvtBroadphase*>(world.getBroadphase())),
        moving_(dynamic_cast<MovingOnlyBroadphase*>(broadphase_)) {}

  // The wheel rays of one vehicle update are cast through broadphase trees that do not change
  // between them. One box query around all of them finds every leaf any of them can reach, in
  // the order the trees' own ray walk visits leaves (the same depth-first order), so each ray
  // then tests just those: the same leaves in the same order, so the same nearest hit and the
  // same ties. Until Release, castRay uses them.
  void Gather(const btRaycastVehicle& vehicle) {
    gathered_ = false;
    if (!broadphase_) return;
    const btTransform& chassis = vehicle.getChassisWorldTransform();
    btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    btVector3 mx = -mn;
    for (int i = 0; i < vehicle.getNumWheels(); ++i) {
      const btWheelInfo& w = vehicle.getWheelInfo(i);
      const btVector3 from = chassis(w.m_chassisConnectionPointCS);
      const btVector3 to = from + (chassis.getBasis() * w.m_wheelDirectionCS) *
                                      (w.getSuspensionRestLength() + w.m_wheelsRadius);
      mn.setMin(from);
      mn.setMin(to);
      mx.setMax(from);
      mx.setMax(to);
    }
    const btVector3 margin(kGatherMarginM, kGatherMarginM, kGatherMarginM);
    const btDbvtVolume box = btDbvtVolume::FromMM(mn - margin, mx + margin);
    leaves_.clear();
    // The broadphase casts through its moving set first, then the resting one.
    Walk(broadphase_->m_sets[0], box, leaves_);
    const btDbvt& resting = broadphase_->m_sets[1];
    if (!moving_) {
      Walk(resting, box, leaves_);
    } else {
      // The resting set's leaves near the wheels are kept from a wider box while the set stands.
      // A walk finds the leaves that meet its box in the tree's own order, so those of the kept
      // ones that meet this box, in their order, are what a walk with it finds.
      if (moving_->restingEdits() != restingEdits_ || resting.m_root != restingRoot_ ||
          !keptBox_.Contain(box)) {
        const btVector3 wide(kKeepMarginM, kKeepMarginM, kKeepMarginM);
        keptBox_ = btDbvtVolume::FromMM(mn - wide, mx + wide);
        kept_.clear();
        Walk(resting, keptBox_, kept_);
        restingEdits_ = moving_->restingEdits();
        restingRoot_ = resting.m_root;
      }
      for (const btDbvtNode* leaf : kept_)
        if (Intersect(leaf->volume, box)) leaves_.push_back(leaf);
    }
    gathered_ = true;
  }
  void Release() { gathered_ = false; }

  void Walk(const btDbvt& tree, const btDbvtVolume& box, std::vector<const btDbvtNode*>& out) {
    ForEachLeafMeeting(tree, box, stack_, [&](const btDbvtNode* leaf) { out.push_back(leaf); });
  }

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    struct Candidates : btBroadphaseRayCallback {
      const btCollisionObject* self = nullptr;
      btVector3 from, to;
      btScalar best = 2;
      btVector3 normal{0, 1, 0};
      const btCollisionObject* hit = nullptr;
      bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self || proxy->m_collisionFilterGroup == 0 || !obj->hasContactResponse() ||
            !btRigidBody::upcast(obj))
          return true;
        Test(obj->getCollisionShape(), obj->getWorldTransform(), obj);
        return true;
      }
      void Test(const btCollisionShape* shape, const btTransform& pose,
                const btCollisionObject* obj) {
        btScalar f;
        btVector3 n;
        bool got = false;
        switch (shape->getShapeType()) {
          case BOX_SHAPE_PROXYTYPE: {
            auto* box = static_cast<const btBoxShape*>(shape);
            got = RayBox(pose, box->getHalfExtentsWithMargin(), from, to, f, n);
            break;
          }
          case SPHERE_SHAPE_PROXYTYPE: {
            auto* sphere = static_cast<const btSphereShape*>(shape);
            got = RaySphere(pose.getOrigin(), sphere->getRadius(), from, to, f, n);
            break;
          }
          case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            auto* mesh = static_cast<const btBvhTriangleMeshShape*>(shape);
            got = RayMesh(*mesh, pose, from, to, f, n);
            break;
          }
          case COMPOUND_SHAPE_PROXYTYPE: {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
              Test(compound->getChildShape(i), pose * compound->getChildTransform(i), obj);
            break;
          }
          default:
            break;
        }
        if (got && f < best) {
          best = f;
          normal = n;
          hit = obj;
        }
      }
    } cb;
    cb.self = &chassis_;
    cb.from = from;
    cb.to = to;
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
      cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    cb.m_lambda_max = dir.dot(to - from);
    if (gathered_) {
      // What the trees' ray walk asks of each leaf it reaches (its ancestors contain it, so
      // they pass whenever it does).
      for (const btDbvtNode* leaf : leaves_) {
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1;
        if (btRayAabb2(from, cb.m_rayDirectionInverse, cb.m_signs, bounds, tmin, 0,
                       cb.m_lambda_max))
          cb.process(static_cast<const btBroadphaseProxy*>(leaf->data));
      }
    } else {
      world_.getBroadphase()->rayTest(from, to, cb);
    }
    if (!cb.hit) return nullptr;
    result.m_hitPointInWorld = from + (to - from) * cb.best;
    result.m_hitNormalInWorld = cb.normal;
    result.m_distFraction = cb.best;
    return const_cast<btCollisionObject*>(cb.hit);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject& chassis_;
  btDbvtBroadphase* broadphase_;
  MovingOnlyBroadphase* moving_;  // nullptr: the resting set is walked every time
  bool gathered_ = false;
  std::vector<const btDbvtNode*> leaves_;
  std::vector<const btDbvtNode*> stack_;
  // The resting set's leaves that meet keptBox_, as of restingEdits_ and that set's root.
  std::vector<const btDbvtNode*> kept_;
  btDbvtVolume keptBox_ = btDbvtVolume::FromMM(btVector3(0, 0, 0), btVector3(0, 0, 0));
  uint64_t restingEdits_ = ~uint64_t{0};
  const btDbvtNode* restingRoot_ = nullptr;
};

// A kinematic chassis is held: no suspension or tyre impulses at all.
class VehicleAction final : public btActionInterface {
 public:
  VehicleAction(btRaycastVehicle& vehicle, const btRigidBody& chassis, ChassisRaycaster& rays,
                const bool& gather)
      : vehicle_(vehicle), chassis_(chassis), rays_(rays), gather_(gather) {}
  void updateAction(btCollisionWorld*, btScalar step) override {
    if (chassis_.isKinematicObject()) return;
    if (gather_) rays_.Gather(vehicle_);
    vehicle_.updateVehicle(step);
    rays_.Release();
  }
  void debugDraw(btIDebugDraw*) override {}

 private:
  btRaycastVehicle& vehicle_;
  const btRigidBody& chassis_;
  ChassisRaycaster& rays_;
  const bool& gather_;
};

}  // namespace

btVector3 ChassisCentreOfMass(const VehicleTuning& t) {
  return btVector3(0, t.wheelRadiusM + t.centreOfMassHeightM, 0);
}

btVector3 ChassisCentreOfMass(const VehicleRecord& v) {
  const VehicleController* vc = v.comp.get();
  return vc ? ChassisCentreOfMass(vc->tuning) : btVector3(0, 0, 0);
}

btVector3 WheelMountPoint(const VehicleTuning& t, int wheel) {
  bool front = wheel < 2;
  bool left = wheel % 2 == 0;
  // Each wheel carries a quarter of the weight: the spring sits g / (4 k) below its rest length.
  btScalar sag = t.suspensionStiffness > 0 ? kGravity / (4 * t.suspensionStiffness) : 0;
  sag = std::min<btScalar>(sag, t.suspensionRestM);
  return btVector3((left ? -0.5f : 0.5f) * t.trackWidthM, t.wheelRadiusM + t.suspensionRestM - sag,
                   (front ? 0.5f : -0.5f) * t.wheelbaseM);
}

float ForwardSpeedMps(const VehicleRecord& v) {
  if (!v.body || !v.body->rb) return 0;
  const btRigidBody& rb = *v.body->rb;
  btVector3 fwd = rb.getWorldTransform().getBasis().getColumn(2);
  return static_cast<float>(rb.getLinearVelocity().dot(fwd));
}

// ------------------------------------------------------------------------------ records

void BulletPhysicsWorld::AddVehicle(VehicleController& vc) {
  if (RuntimeAccess::Backend(vc)) return;
  auto rec = std::make_unique<VehicleRecord>();
  rec->comp = &vc;
  rec->slot = vehicles_.size();
  RuntimeAccess::SetBackend(vc, rec.get());
  vehicles_.push_back(std::move(rec));
  topologyDirty_ = true;
}

void BulletPhysicsWorld::RemoveVehicle(VehicleController& vc) {
  if (auto* rec = static_cast<VehicleRecord*>(RuntimeAccess::Backend(vc)))
    RemoveVehicleRecord(*rec);
}

void BulletPhysicsWorld::RemoveVehicleRecord(VehicleRecord& v) {
  UnlinkVehicle(v);
  if (VehicleController* vc = v.comp.get()) RuntimeAccess::SetBackend(*vc, nullptr);
  size_t slot = v.slot;
  if (slot + 1 != vehicles_.size()) {
    vehicles_[slot] = std::move(vehicles_.back());
    vehicles_[slot]->slot = slot;
  }
  vehicles_.pop_back();
}

void BulletPhysicsWorld::LinkVehicle(VehicleRecord& v) {
  VehicleController* vc = v.comp.get();
  if (!vc) return;
  RigidBody* rb = vc->gameObject().GetComponent<RigidBody>();
  auto* body = rb ? static_cast<BodyRecord*>(RuntimeAccess::Backend(*rb)) : nullptr;
  if (!body || (body->vehicle && body->vehicle != &v)) {
    if (!v.warned)
      engine_.log().Error("vehicle '" + vc->name() +
                          "' needs a live RigidBody of its own on the same object");
    v.warned = true;
    return;
  }
  // The chassis weighs what the tuning says.
  rb->massKg = vc->tuning.massKg;
  body->vehicle = &v;
  body->shapeDirty = true;
  v.body = body;
}

void BulletPhysicsWorld::UnlinkVehicle(VehicleRecord& v) {
  DestroyVehicleSim(v);
  if (!v.body) return;
  v.body->vehicle = nullptr;
  v.body->shapeDirty = true;
  topologyDirty_ = true;
  v.body = nullptr;
}

void BulletPhysicsWorld::CreateVehicleSim(VehicleRecord& v) {
  VehicleController* vc = v.comp.get();
  if (!vc || !v.body || !v.body->inWorld) return;
  const VehicleTuning& t = vc->tuning;
  btRigidBody& chassis = *v.body->rb;
  if (!v.body->hasSolids && !v.warned) {
    engine_.log().Error("vehicle '" + vc->name() + "' has no solid collider; it hits nothing");
    v.warned = true;
  }
  btRaycastVehicle::btVehicleTuning bt;
  bt.m_suspensionStiffness = t.suspensionStiffness;
  bt.m_suspensionCompression = t.dampingCompression;
  bt.m_suspensionDamping = t.dampingRelaxation;
  bt.m_frictionSlip = t.frictionSlip;
  bt.m_maxSuspensionTravelCm = t.suspensionRestM * 100;
  // Bullet caps each wheel's spring force; allow the whole weight on one wheel.
  bt.m_maxSuspensionForce = t.massKg * kGravity;
  auto rays = std::make_unique<ChassisRaycaster>(*world_, chassis);
  ChassisRaycaster& raysRef = *rays;
  v.raycaster = std::move(rays);
  v.vehicle = std::make_unique<btRaycastVehicle>(bt, &chassis, v.raycaster.get());
  v.vehicle->setCoordinateSystem(0, 1, 2);
  const btVector3 com = v.body->com;
  for (int i = 0; i < kWheelCount; ++i) {
    btWheelInfo& w =
        v.vehicle->addWheel(WheelMountPoint(t, i) - com, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            t.suspensionRestM, t.wheelRadiusM, bt, i < 2);
    w.m_rollInfluence = t.rollInfluence;
  }
  v.vehicle->resetSuspension();
  v.steerDeg = 0;
  v.rpm = vc->engineOn() ? t.idleRpm : 0;
  v.gear = 1;
  v.action = std::make_unique<VehicleAction>(*v.vehicle, chassis, raysRef, gatherWheelRays_);
  world_->addAction(v.action.get());
  chassis.forceActivationState(DISABLE_DEACTIVATION);
}

void BulletPhysicsWorld::DestroyVehicleSim(VehicleRecord& v) {
  if (v.action) world_->removeAction(v.action.get());
  v.action.reset();
  v.vehicle.reset();
  v.raycaster.reset();
}

// ------------------------------------------------------------------------------ driving

void BulletPhysicsWorld::ApplyVehicleControls(VehicleRecord& v, btScalar dt) {
  VehicleController* vc = v.comp.get();
  if (!vc || !v.vehicle) return;
  const VehicleTuning& t = vc->tuning;
  btRaycastVehicle& car = *v.vehicle;
  const VehicleControls& c = vc->controls;
  const float throttle = std::clamp(c.throttle, 0.0f, 1.0f);
  const float steering = std::clamp(c.steering, -1.0f, 1.0f);
  const float brake = std::clamp(c.brake, 0.0f, 1.0f);
  const float speed = ForwardSpeedMps(v);
  const float speedKmh = speed * 3.6f;

  // Less lock the faster it goes, so full steer cannot exceed the lateral limit.
  float lock = t.maxSteerDeg;
  float v2 = speed * speed;
  if (t.maxLateralAccelMps2 > 0 && v2 > 1e-3f) {
    float limitDeg = std::atan(t.wheelbaseM * t.maxLateralAccelMps2 / v2) * kRadToDeg;
    lock = std::min(lock, limitDeg);
  }
  float target = steering * lock;
  float maxTurn = t.steerSpeedDegPerS > 0 ? t.steerSpeedDegPerS * float(dt) : 1e9f;
  v.steerDeg += std::clamp(target - v.steerDeg, -maxTurn, maxTurn);

  float force = 0;
  if (vc->engineOn() && throttle > 0 && brake <= 0) {
    if (!c.reverse) {
      float band = std::max(1.0f, t.topSpeedKmh * 0.1f);
      force =
          throttle * t.maxEngineForceN * std::clamp((t.topSpeedKmh - speedKmh) / band, 0.0f, 1.0f);
    } else {
      float band = std::max(1.0f, t.reverseTopSpeedKmh * 0.1f);
      force = -throttle * t.maxEngineForceN *
              std::clamp((t.reverseTopSpeedKmh + speedKmh) / band, 0.0f, 1.0f);
    }
  }
  // Bullet's brake is an impulse limit per wheel and step; a driven wheel ignores it.
  float brakeForce = brake > 0 ? brake * t.maxBrakeForceN
                               : (force == 0 ? kRollingResistance * t.massKg * float(kGravity) : 0);
  for (int i = 0; i < kWheelCount; ++i) {
    bool front = i < 2;
    car.setSteeringValue(front ? v.steerDeg * kDegToRad : 0, i);
    car.applyEngineForce(front ? 0 : force * 0.5f, i);
    car.setBrake(force != 0 && !front ? 0 : brakeForce / kWheelCount * dt, i);
  }
  RunEngine(v, *vc, float(dt), throttle, force, speed);
}

// Revs, gear, load and tyre slip follow the drive; nothing here feeds back into it.
void BulletPhysicsWorld::RunEngine(VehicleRecord& v, const VehicleController& vc, float dt,
                                   float throttle, float force, float speedMps) {
  const VehicleTuning& t = vc.tuning;
  const std::vector<float>& ratios = t.gearRatios;
  const int top = static_cast<int>(ratios.size());
  const bool held = v.body && v.body->rb && v.body->rb->isKinematicObject();
  const float wheelRpm =
      t.wheelRadiusM > 0 ? std::fabs(speedMps) / (2 * kPi * t.wheelRadiusM) * 60 : 0;
  v.shiftS += dt;
  int gear = v.gear;
  if (!vc.engineOn() || held || top == 0) {
    gear = 0;
  } else if (vc.controls.reverse) {
    gear = -1;
  } else {
    gear = std::clamp(gear, 1, top);
    // Automatic: up when the revs run high, down when they sag; never two changes at once.
    const float revs = wheelRpm * ratios[gear - 1];
    if (v.shiftS > 0.8f) {
      if (revs > t.upshiftRpm && gear < top)
        ++gear;
      else if (gear > 1 && wheelRpm * ratios[gear - 2] < t.downshiftRpm)
        --gear;
    }
  }
  if (gear != v.gear) {
    v.gear = gear;
    v.shiftS = 0;
  }
  float target = 0;
  if (!vc.engineOn()) {
    target = 0;
  } else if (gear == 0) {
    target = t.idleRpm;  // held at a stand: the driver waits
  } else {
    const float ratio = ratios.empty() ? 1 : ratios[gear < 0 ? 0 : gear - 1];
    // The torque converter lets the revs rise ahead of the wheels when pulling away.
    target = std::max({t.idleRpm, wheelRpm * ratio, t.idleRpm + throttle * 550});
  }
  target = std::min(target, t.maxRpm);
  v.rpm += (target - v.rpm) * (1 - std::exp(-7 * dt));
  // Load: the share of full pull; a gear change briefly takes it away.
  float want = t.maxEngineForceN > 0 ? std::fabs(force) / t.maxEngineForceN : 0;
  if (gear > 0 && v.shiftS < 0.35f) want *= 0.2f;
  v.load += (want - v.load) * (1 - std::exp(-8 * dt));
  // Slip: how far the worst tyre is past its grip (Bullet: skid 1 holds, below 1 slides).
  float grip = 1;
  if (v.vehicle) {
    for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
      const btWheelInfo& w = v.vehicle->getWheelInfo(i);
      if (w.m_raycastInfo.m_isInContact) grip = std::min(grip, float(w.m_skidInfo));
    }
  }
  v.slip = std::clamp(1 - grip, 0.0f, 1.0f);
}

}  // namespace bl::rt
