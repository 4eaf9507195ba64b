#pragma once
// The physics world on Bullet: rigid bodies, colliders, trigger overlaps and raycast vehicles.
// Runtime-internal; the game sees platform/physics.h and platform/vehicle.h only.
//
// Shapes: a solid collider under a RigidBody (on its object or an ancestor) is a child of that
// body's compound shape; a solid collider with no body is static scenery. A mesh collider is
// static scenery only and stays out of the overlap tree. Trigger colliders
// never enter the Bullet world: they live in an overlap tree of their own and are tested
// exactly against the colliders that moved in each step. A pair counts when one side rides on
// a body, or is scenery that game code has moved (a static trigger resting on a static road
// reports nothing).
//
// Each Advance: forgotten records are swept and new components attached; no game code runs
// (the player's controls are written before, in a frame phase of their own: player_controls.h).
// Each fixed step: objects moved by game code are put where they now are (dynamic bodies keep
// their velocity), vehicle controls are applied, Bullet steps, moved bodies are written back to
// their objects, and new overlaps become trigger entries.
//
// Conventions worth knowing when building scenes:
//   - A body's centre of mass is its object's origin; a vehicle's is set by its tuning.
//   - Collider size, centre, shape and trigger flag are read when the collider is switched on
//     (at the next step); change them while it is off.
//   - Linear and angular drag d decay velocity like e^(-d t) (d = 2 stops a truck in about a
//     second).
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "runtime/bullet_world.h"
#include "runtime/physics_convert.h"
#include "runtime/physics_overlap.h"
#include "runtime/physics_world.h"

namespace bl::rt {

class Runtime;

constexpr double kPhysicsStepSeconds = 1.0 / 60;
// A long hitch on the desktop drops simulation time beyond this many steps in one frame.
constexpr int kMaxStepsPerAdvance = 8;

struct BodyRecord;
struct VehicleRecord;

// An object's ancestors, nearest first, as the world-pose walk takes them, and the newest of
// their stamps (its parent's change stamp): one walk up for both.
struct Lineage {
  const Transform* chain[detail::kMaxPoseDepth] = {};
  int n = 0;  // -1: more than the chain holds
  uint64_t stamp = 0;

  void Walk(const GameObject& o);
  // WorldPosition(o) without its walk.
  Vec3 Position(const GameObject& o) const {
    return n < 0 ? o.transform().position() : detail::PositionUp(o.transform(), chain, n);
  }
};

enum class ColliderShape { None, Box, Sphere, Mesh };

struct ColliderRecord;

// What the exact test of two boxes took from their axes and sizes, kept while they stand.
struct BoxPairMemo {
  btMatrix3x3 axesA, axesB;
  btVector3 halfA, halfB;
  BoxPairAxes axes;
};

// A collider whose leaf overlaps another's; the memo is for tests with the list's owner as the
// first box.
struct NearCollider {
  ColliderRecord* other;
  std::unique_ptr<BoxPairMemo> memo;
};

struct ColliderRecord {
  Ref<Collider> comp;
  uint32_t id = 0;  // never reused within a world; orders pair keys
  size_t slot = 0;  // index in the world's collider list

  // Read from the component when it is (re)attached.
  ColliderShape kind = ColliderShape::None;
  bool trigger = false;
  btVector3 half{0, 0, 0};  // box half extents, scaled
  btScalar radius = 0;      // sphere radius, scaled
  btVector3 scaledCenter{0, 0, 0};

  BodyRecord* body = nullptr;                      // nullptr: static
  std::unique_ptr<btTriangleMesh> triangles;       // mesh ground: what `shape` is built on
  std::unique_ptr<btCollisionShape> shape;         // solids only
  std::unique_ptr<btRigidBody> staticBody;         // static solids only
  btTransform local = btTransform::getIdentity();  // relative to the body's simulation frame
  btTransform world = btTransform::getIdentity();  // current pose of the shape
  // On a body: the body's basis generation `world`'s basis was last made in (0: none since
  // `local` changed); while the body keeps that basis, only the origin is new.
  uint64_t madeIn = 0;
  btVector3 offset{0, 0, 0};  // `local`'s origin turned by that basis: the origin less the body's
  btVector3 extent{0, 0, 0};  // half size of the bounds, from `world`'s basis
  btDbvtNode* leaf = nullptr;
  bool inFixedTree = false;  // which overlap tree holds `leaf`
  // World bounds of the shape where it is now (the leaf holds them, padded).
  btVector3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
  // Colliders whose leaves overlap this one's (never two of the fixed tree, never two solids,
  // never two on one body): the only ones an exact test can find entering it until one of the
  // two leaves changes or either goes to another body.
  std::vector<NearCollider> near;
  bool requery = false;  // leaf changed: `near` is found again (and in the requery list)

  uint64_t stamp = 0;         // static: its object's transform stamp when last seen
  uint64_t localStamp = 0;    // riding a body: newest stamp between it and the body's object
  int childIndex = -1;        // in the body's compound shape
  bool onBodyObject = false;  // riding a body: on the body's own object (never moves on it)
  bool needsAttach = true;    // body and geometry to be (re)resolved
  bool moved = false;         // tested for new overlaps in this step (and in the moved list)
  bool movedByGame = false;   // static moved by game code since it was attached (gates, walkers)
  bool watching = false;      // static: counted in its object's and ancestors' watchers
  Ref<GameObject> watched;    // the object counted from, should the component go first
};

struct BodyRecord {
  Ref<RigidBody> comp;
  size_t slot = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> rb;
  std::vector<ColliderRecord*> colliders;  // solids and triggers that ride on this body
  btVector3 com{0, 0, 0};                  // centre of mass in the object's frame
  bool inWorld = false;
  // In Bullet's world too: a kinematic body with nothing solid is held where its object is and
  // touches nothing there (its triggers are ours), so it stays out.
  bool inBullet = false;
  bool shapeDirty = true;
  bool hasSolids = false;
  uint64_t stamp = 0;
  // The basis its colliders were last refreshed with, counted up each time it changes bits.
  btMatrix3x3 refreshBasis;
  uint64_t basisGeneration = 0;
  // Settings as last applied to Bullet, compared with the component each step.
  bool settingsApplied = false;
  float mass = -1;
  float linearDrag = -1, angularDrag = -1;
  bool gravity = true;
  bool kinematic = false;
  bool frozen = false;
  VehicleRecord* vehicle = nullptr;
  // The object's pose before and after the last step that moved it (drawn between them).
  Pose prevPose, currPose;
  // The rotations of the last pose taken from the object, and what they came from: the parent
  // (as of its change stamp, which covers its ancestors) and the object's own local rotation.
  // While those stand, a new pose has only a new origin.
  struct PoseMemo {
    bool valid = false;
    const GameObject* parent = nullptr;
    uint64_t parentStamp = 0;
    Quat local;
    btMatrix3x3 objectBasis, bodyBasis;
    btVector3 comOffset;  // the centre of mass turned by objectBasis
  } poseMemo;
  // Kinematic, and its pose, its shape's bounds and its colliders' places were all last made
  // with the memo's basis: while the memo holds and no collider moves on it, a new pose has
  // only a new origin for all of them.
  bool glide = false;
};

class BulletPhysicsWorld;

struct VehicleRecord {
  Ref<VehicleController> comp;
  size_t slot = 0;
  BodyRecord* body = nullptr;
  std::unique_ptr<btVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::unique_ptr<btActionInterface> action;
  float steerDeg = 0;  // current front-wheel angle, slewed towards the command
  // Engine and gearbox state (vehicle_sim.cpp).
  float rpm = 0;
  int gear = 1;
  float load = 0;
  float slip = 0;
  float shiftS = 0;  // since the last gear change
  bool warned = false;
};

class BulletPhysicsWorld final : public PhysicsWorld {
 public:
  explicit BulletPhysicsWorld(Engine& engine);
  ~BulletPhysicsWorld() override;

  void Advance(double scaledDt, std::vector<TriggerEntry>& entries) override;
  uint64_t stepCount() const override { return steps_; }
  double stepFraction() const override;
  Pose DrawnPose(const GameObject& o, const Pose& world, float fraction) const override;

  // Registration from the component hooks. Adding twice or removing what is not there is
  // harmless.
  void AddBody(RigidBody& rb);
  void RemoveBody(RigidBody& rb);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddVehicle(VehicleController& v);
  void RemoveVehicle(VehicleController& v);

  // Body flags changed by game code: applied at once.
  void SetKinematic(BodyRecord& b);
  void SetFreezeRotation(BodyRecord& b);

  // For tests and benchmarks.
  size_t bodyCount() const { return bodies_.size(); }
  size_t colliderCount() const { return colliders_.size(); }
  size_t overlapCount() const { return pairs_.size(); }
  btDiscreteDynamicsWorld& dynamicsWorld() { return *world_; }
  // What the world keeps for a body (nullptr when it keeps nothing).
  static const BodyRecord* RecordOf(const RigidBody& rb);
  // Wheel rays through the leaves one box query gathered for all of a vehicle's wheels (on), or
  // each through the whole broadphase (off); the same hits either way.
  void SetWheelRaysGathered(bool on) { gatherWheelRays_ = on; }
  // The moving overlap tree is tidied once every this many steps (0: never); the entries are the
  // same whatever its shape.
  void SetTreeTidying(uint64_t everySteps) { tidyEvery_ = everySteps; }

  // The world of the engine a component lives in, or nullptr.
  static BulletPhysicsWorld* Of(const Component& c);

 private:
  struct Pair {
    uint64_t key;
    ColliderRecord* a;
    ColliderRecord* b;
    bool operator<(const Pair& o) const { return key < o.key; }
  };
  // Entries of a step are ordered by the trigger, then the other collider, each in the order
  // they were switched on.
  struct Entry {
    uint32_t triggerIndex, otherIndex;
    ColliderRecord* trigger;
    ColliderRecord* other;
  };

  void Sweep();
  void Step(std::vector<TriggerEntry>& entries);
  void FlushTopology();
  // fresh: newly read geometry; else only the owning body is looked up again.
  void AttachCollider(ColliderRecord& c, bool fresh);
  void DetachFromBody(ColliderRecord& c);
  void ReadGeometry(ColliderRecord& c);
  void ReadMesh(ColliderRecord& c, const MeshCollider& mesh, Vec3 scale);
  void RebuildBody(BodyRecord& b);
  void AddToWorld(BodyRecord& b);
  void RemoveFromWorld(BodyRecord& b);
  void ApplyBodySettings(BodyRecord& b);
  void RefreshBodyColliders(BodyRecord& b);
  void SyncBeforeStep();
  void WriteBackAfterStep();
  void FindOverlaps(std::vector<TriggerEntry>& entries);
  // motion: how far the collider moved since its pose was last set (zero if unknown);
  // basisKept: its basis is the one its extent was last worked out from.
  void UpdateLeaf(ColliderRecord& c, const btVector3& motion = btVector3(0, 0, 0),
                  bool basisKept = false);
  void Watch(ColliderRecord& c, bool on);
  void SyncMovedStatics();
  void CollectStatics(GameObject& o);
  void SyncStatic(ColliderRecord& c);
  void RebalanceTrees();
  void MarkMoved(ColliderRecord& c);
  void MarkRequery(ColliderRecord& c);
  void DropNear(ColliderRecord& c);
  void FindNear();
  // Adds the colliders whose leaves in `tree` overlap self's (not itself, no two solids).
  void CollectNear(ColliderRecord& self, const btDbvt& tree);
  void ComputeLocal(ColliderRecord& c);
  btTransform ObjectPose(const GameObject& o) const;
  btTransform BodyPoseFromObject(BodyRecord& b) const;
  // The same, with the ancestors of the body's object already walked.
  btTransform BodyPoseFromObject(BodyRecord& b, const GameObject& o, const Lineage& up) const;
  // UpdateLeaf for a collider whose basis is kept, when it stays in its leaf: true if it did.
  bool LeafHolds(ColliderRecord& c);
  // The move before a step of a gliding body whose rotations and colliders stand: false (and
  // nothing done) if they do not.
  bool Glide(BodyRecord& b, const GameObject& o, const Lineage& up);
  void DropPairsOf(const ColliderRecord& c);
  void DestroyCollider(ColliderRecord& c);
  void DestroyBody(BodyRecord& b);

  // Vehicles (vehicle_sim.cpp).
  void LinkVehicle(VehicleRecord& v);
  void UnlinkVehicle(VehicleRecord& v);
  void CreateVehicleSim(VehicleRecord& v);
  void DestroyVehicleSim(VehicleRecord& v);
  void RemoveVehicleRecord(VehicleRecord& v);
  void ApplyVehicleControls(VehicleRecord& v, btScalar dt);
  void RunEngine(VehicleRecord& v, const VehicleController& vc, float dt, float throttle,
                 float force, float speedMps);

  Engine& engine_;
  Runtime* runtime_ = nullptr;  // reports the static colliders' objects that moved
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<MovingOnlyBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<MovingOnlyWorld> world_;
  std::unique_ptr<btSphereShape> placeholderShape_;

  std::vector<std::unique_ptr<BodyRecord>> bodies_;
  std::vector<std::unique_ptr<ColliderRecord>> colliders_;
  std::vector<std::unique_ptr<VehicleRecord>> vehicles_;
  bool topologyDirty_ = true;
  bool gatherWheelRays_ = true;
  bool bodiesChanged_ = false;
  uint32_t nextColliderId_ = 1;

  // Trigger overlaps.
  // Overlap trees: what moves (on bodies, or static but moved by game code), and the scenery
  // that has stayed where it was placed, rebuilt after a batch of it came in.
  btDbvt tree_;
  btDbvt fixedTree_;
  int fixedInserts_ = 0;
  int bulletFixedLeaves_ = 0;  // Bullet's set of resting proxies, as last rebuilt
  uint64_t tidyEvery_ = 8;
  std::vector<const btDbvtNode*> treeStack_;
  std::vector<Pair> pairs_;  // overlapping now, sorted by key
  std::vector<Pair> nextPairs_;
  std::vector<Entry> newEntries_;
  std::vector<ColliderRecord*> moved_;  // colliders with `moved` set
  std::vector<ColliderRecord*> movedStatics_;
  std::vector<ColliderRecord*> requery_;  // colliders with `requery` set
  size_t sweepCursor_ = 0;
  uint64_t sweptAtReleases_ = ~uint64_t{0};  // HandleTable::releases() at the last look
  size_t collidersToCheck_ = 0;              // of the cursor's turn since then

  Lineage walk_;  // the body being synced before a step: kept, so not cleared each time

  // Bodies the last step moved, by object, sorted: what DrawnPose interpolates.
  std::vector<std::pair<const GameObject*, BodyRecord*>> drawn_;

  double accumulator_ = 0;
  uint64_t steps_ = 0;
};

}  // namespace bl::rt
