// RigidBody and Collider: registration with the physics world and the body accessors.
#include "platform/engine.h"
#include "runtime/physics_bullet.h"
#include "runtime/physics_convert.h"
#include "runtime/runtime_access.h"

namespace bl {

namespace {

rt::BodyRecord* Rec(const RigidBody& rb) {
  return static_cast<rt::BodyRecord*>(RuntimeAccess::Backend(rb));
}

// Velocity changes need a body in the simulation; before that they are a misuse.
rt::BodyRecord* LiveRec(RigidBody& rb, const char* what) {
  rt::BodyRecord* rec = Rec(rb);
  if (!rec)
    rb.engine().log().Error(std::string(what) + " on '" + rb.name() +
                            "': the body is not simulated");
  return rec;
}

// As the last step left it (a kinematic body far from everything has it worked out now).
btRigidBody* Settled(const RigidBody& rb) {
  rt::BodyRecord* rec = Rec(rb);
  if (!rec) return nullptr;
  rt::MovingOnlyWorld::SettleVelocity(*rec->rb, static_cast<btScalar>(rt::kPhysicsStepSeconds));
  return rec->rb.get();
}

}  // namespace

void RigidBody::OnEnable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->AddBody(*this);
}

void RigidBody::OnDisable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->RemoveBody(*this);
}

void RigidBody::OnDestroyed() { OnDisable(); }

void RigidBody::SetKinematic(bool on) {
  kinematic_ = on;
  if (rt::BodyRecord* rec = Rec(*this))
    if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->SetKinematic(*rec);
}

void RigidBody::SetFreezeRotation(bool on) {
  freezeRotation_ = on;
  if (rt::BodyRecord* rec = Rec(*this))
    if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->SetFreezeRotation(*rec);
}

void RigidBody::SetLinearDrag(float d) { linearDrag = d; }

Vec3 RigidBody::velocity() const {
  btRigidBody* rb = Settled(*this);
  return rb ? rt::FromBt(rb->getLinearVelocity()) : Vec3{};
}

Vec3 RigidBody::angularVelocity() const {
  btRigidBody* rb = Settled(*this);
  return rb ? rt::FromBt(rb->getAngularVelocity()) : Vec3{};
}

void RigidBody::SetVelocity(Vec3 v) {
  rt::BodyRecord* rec = LiveRec(*this, "SetVelocity");
  if (!rec || kinematic_) return;  // a kinematic body stays where it is held
  rec->rb->setLinearVelocity(rt::ToBt(v));
  rec->rb->activate(true);
}

void RigidBody::AddForce(Vec3 forceN) {
  rt::BodyRecord* rec = LiveRec(*this, "AddForce");
  if (!rec || kinematic_) return;
  rec->rb->applyCentralForce(rt::ToBt(forceN));
  rec->rb->activate(true);
}

void Collider::OnEnable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->AddCollider(*this);
}

void Collider::OnDisable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->RemoveCollider(*this);
}

void Collider::OnDestroyed() { OnDisable(); }

Pose DrawnPose(const GameObject& o) {
  const Transform& t = o.transform();
  const Pose world{t.position(), t.rotation()};
  rt::Runtime* r = RuntimeAccess::RuntimeOf(o);
  return r ? r->physicsWorld().DrawnPose(o, world, r->time().stepFraction()) : world;
}

}  // namespace bl
