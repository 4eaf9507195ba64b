#pragma once
// Rigid bodies and colliders (simulated on Bullet by the runtime; game code sees only this).
// A collider on an object with a RigidBody, or under one, is part of that body; a collider with
// no body above it is static scenery. Trigger colliders never block; entering one calls
// OnTriggerEntered once per entry on the components of both objects, after the physics step.
#include <cstdint>
#include <vector>

#include "platform/object.h"

namespace bl {

class RigidBody : public Component {
 public:
  float massKg = 1;
  float linearDrag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;

  bool isKinematic() const { return kinematic_; }
  // Kinematic: held exactly where it is, forces ignored. Back to dynamic: resumes from rest.
  void SetKinematic(bool on);
  bool freezeRotation() const { return freezeRotation_; }
  void SetFreezeRotation(bool on);
  void SetLinearDrag(float d);

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void AddForce(Vec3 forceN);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroyed() override;

 private:
  friend class RuntimeAccess;
  void* backend_ = nullptr;  // runtime-owned simulation data
  bool kinematic_ = false;
  bool freezeRotation_ = false;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{};  // local offset
  float friction = 0.8f;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroyed() override;

 private:
  friend class RuntimeAccess;
  [[maybe_unused]] void* backend_ = nullptr;  // runtime-owned simulation data (its friend uses it)
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};  // full extents, local
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

// Static ground of any shape: triangles in object space (three indices each, wound either way).
// Only as scenery: on or under a RigidBody it is ignored with an error, and it never reports
// trigger contacts (a trigger flag is refused the same way). Read when switched on, like the
// other colliders.
class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
};

struct Pose {
  Vec3 position;
  Quat rotation;
};

// Where an object is drawn in this frame (renderer, cameras, sound). Bodies move in fixed
// steps; an object on a body the last step moved (the body's object and everything under it)
// is drawn between the body's last two step poses by Time::stepFraction(), so it moves in every
// drawn frame at any rate. Anything else, or moved by game code since the step, is drawn where
// its transform puts it. Game logic and triggers read the transform, never this.
Pose DrawnPose(const GameObject& o);

}  // namespace bl
