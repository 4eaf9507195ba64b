#include "runtime/physics_bullet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/physics_convert.h"
#include "runtime/physics_overlap.h"
#include "runtime/runtime.h"
#include "runtime/runtime_access.h"
#include "runtime/vehicle_sim.h"

namespace bl::rt {

namespace {

constexpr btScalar kGravity = btScalar(9.81);
constexpr btScalar kMinHalfExtent = btScalar(0.005);
// Overlap tree leaves are this much larger than their collider, so one that moves a little
// stays in its leaf; the exact test decides.
constexpr btScalar kLeafMargin = btScalar(0.5);
// A collider that moves steadily gets a leaf stretched this many steps of its motion ahead, so
// a car at town speed keeps its leaf (and the colliders found near it) for a few seconds.
constexpr btScalar kLeafLeadSteps = btScalar(60);
// Farther than this in one step is a jump, not a motion to lead.
constexpr btScalar kMaxLeadMotion = btScalar(2);
// The exact tests admit touching shapes and a little more; bounds this far apart cannot touch.
constexpr btScalar kBoundsSlack = btScalar(0.01);
// Records whose component went away without its hooks are looked for this many at a time.
constexpr size_t kSweepPerAdvance = 64;
// Leaves inserted one at a time in scene order make a deep, list-like tree, and every query and
// insertion then walks it; after this many the tree is rebuilt whole.
constexpr int kRebuildAfterInserts = 32;

// Newest stamp of the objects from `o` up to, not including, `top`: what moves `o` against it.
uint64_t StampBelow(const GameObject& o, const GameObject& top) {
  uint64_t s = 0;
  for (const GameObject* p = &o; p && p != &top; p = p->parent())
    s = std::max(s, RuntimeAccess::Stamp(p->transform()));
  return s;
}

// Bullet scales velocity by (1 - damping)^dt; a drag d should decay it like e^(-d t).
btScalar DampingFromDrag(float drag) {
  if (!(drag > 0)) return 0;
  return btScalar(1) - std::exp(-btScalar(drag));
}

// Whether the body's settings are as last applied to Bullet (what ApplyBodySettings would change
// nothing for).
bool SettingsStand(const BodyRecord& b, const RigidBody& comp) {
  const float mass = comp.massKg > 0 ? comp.massKg : 1e-3f;
  return b.settingsApplied && comp.isKinematic() == b.kinematic && mass == b.mass &&
         comp.useGravity == b.gravity && comp.linearDrag == b.linearDrag &&
         comp.angularDrag == b.angularDrag && comp.freezeRotation() == b.frozen;
}

bool SameBits(const Quat& a, const Quat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
using rt::SameBits;

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(a) << 32) | b;
}

Vec3 AbsScale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

bool BoundsMeet(const ColliderRecord& a, const ColliderRecord& b) {
  for (int i = 0; i < 3; ++i)
    if (a.boundsMin[i] > b.boundsMax[i] + kBoundsSlack ||
        b.boundsMin[i] > a.boundsMax[i] + kBoundsSlack)
      return false;
  return true;
}

// Two boxes' test takes its sums over their axes from the pair's memo while neither box has
// turned or changed size since they were made.
bool BoxesOverlap(const WorldBox& a, const WorldBox& b, std::unique_ptr<BoxPairMemo>& memo) {
  BoxPairMemo* m = memo.get();
  if (!m || !SameBits(m->axesA, a.axes) || !SameBits(m->axesB, b.axes) ||
      !SameBits(m->halfA, a.half) || !SameBits(m->halfB, b.half)) {
    if (!m) memo = std::make_unique<BoxPairMemo>(), m = memo.get();
    m->axesA = a.axes;
    m->axesB = b.axes;
    m->halfA = a.half;
    m->halfB = b.half;
    PrepareBoxPair(a, b, m->axes);
  }
  return Overlaps(a, b, m->axes);
}

bool ExactOverlap(const ColliderRecord& a, const ColliderRecord& b,
                  std::unique_ptr<BoxPairMemo>& memo) {
  auto box = [](const ColliderRecord& c) {
    return WorldBox{c.world.getOrigin(), c.world.getBasis(), c.half};
  };
  auto sphere = [](const ColliderRecord& c) { return WorldSphere{c.world.getOrigin(), c.radius}; };
  if (a.kind == ColliderShape::Box && b.kind == ColliderShape::Box)
    return BoxesOverlap(box(a), box(b), memo);
  if (a.kind == ColliderShape::Sphere && b.kind == ColliderShape::Sphere)
    return Overlaps(sphere(a), sphere(b));
  if (a.kind == ColliderShape::Box) return Overlaps(box(a), sphere(b));
  return Overlaps(box(b), sphere(a));
}

template <class T>
void SwapRemove(std::vector<std::unique_ptr<T>>& list, size_t slot) {
  if (slot + 1 != list.size()) {
    list[slot] = std::move(list.back());
    list[slot]->slot = slot;
  }
  list.pop_back();
}

}  // namespace

void Lineage::Walk(const GameObject& o) {
  n = 0;
  stamp = 0;
  for (const GameObject* a = o.parent(); a; a = a->parent()) {
    const Transform& t = a->transform();
    stamp = std::max(stamp, RuntimeAccess::Stamp(t));
    if (n == detail::kMaxPoseDepth)
      n = -1;
    else if (n >= 0)
      chain[n++] = &t;
  }
}

// -------------------------------------------------------------------------------- set-up

BulletPhysicsWorld::BulletPhysicsWorld(Engine& engine)
    : engine_(engine), runtime_(dynamic_cast<Runtime*>(&engine)) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<MovingOnlyBroadphase>();
  // Bounds padded ahead by half their size in the way they move: a car at town speeds leaves
  // them every few dozen steps instead of every step.
  broadphase_->m_prediction = btScalar(1);
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<MovingOnlyWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                             config_.get());
  world_->setGravity(btVector3(0, -kGravity, 0));
  // Static scenery is re-bounded only when it moves; see SyncBeforeStep.
  world_->setForceUpdateAllAabbs(false);
  placeholderShape_ = std::make_unique<btSphereShape>(btScalar(0.05));
}

BulletPhysicsWorld::~BulletPhysicsWorld() {
  while (!vehicles_.empty()) RemoveVehicleRecord(*vehicles_.back());
  while (!colliders_.empty()) DestroyCollider(*colliders_.back());
  while (!bodies_.empty()) DestroyBody(*bodies_.back());
}

BulletPhysicsWorld* BulletPhysicsWorld::Of(const Component& c) {
  Runtime* rt = RuntimeAccess::RuntimeOf(c);
  return rt ? dynamic_cast<BulletPhysicsWorld*>(&rt->physicsWorld()) : nullptr;
}

const BodyRecord* BulletPhysicsWorld::RecordOf(const RigidBody& rb) {
  return static_cast<const BodyRecord*>(RuntimeAccess::Backend(rb));
}

std::unique_ptr<PhysicsWorld> CreatePhysicsWorld(Engine& engine) {
  return std::make_unique<BulletPhysicsWorld>(engine);
}

// ---------------------------------------------------------------------------- registration

void BulletPhysicsWorld::AddBody(RigidBody& comp) {
  if (RuntimeAccess::Backend(comp)) return;
  auto rec = std::make_unique<BodyRecord>();
  rec->comp = &comp;
  rec->slot = bodies_.size();
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, placeholderShape_.get());
  rec->rb = std::make_unique<btRigidBody>(info);
  rec->rb->setUserPointer(rec.get());
  RuntimeAccess::SetBackend(comp, rec.get());
  bodies_.push_back(std::move(rec));
  bodiesChanged_ = topologyDirty_ = true;
}

void BulletPhysicsWorld::RemoveBody(RigidBody& comp) {
  if (auto* rec = static_cast<BodyRecord*>(RuntimeAccess::Backend(comp))) DestroyBody(*rec);
}

void BulletPhysicsWorld::DestroyBody(BodyRecord& b) {
  std::erase_if(drawn_, [&b](const auto& d) { return d.second == &b; });
  if (b.vehicle) UnlinkVehicle(*b.vehicle);
  RemoveFromWorld(b);
  for (ColliderRecord* c : b.colliders) {
    c->body = nullptr;
    c->needsAttach = true;
  }
  if (RigidBody* comp = b.comp.get()) RuntimeAccess::SetBackend(*comp, nullptr);
  SwapRemove(bodies_, b.slot);
  bodiesChanged_ = topologyDirty_ = true;
}

void BulletPhysicsWorld::AddCollider(Collider& comp) {
  if (RuntimeAccess::Backend(comp)) return;
  auto rec = std::make_unique<ColliderRecord>();
  rec->comp = &comp;
  rec->id = nextColliderId_++;
  rec->slot = colliders_.size();
  RuntimeAccess::SetBackend(comp, rec.get());
  colliders_.push_back(std::move(rec));
  topologyDirty_ = true;
}

void BulletPhysicsWorld::RemoveCollider(Collider& comp) {
  if (auto* rec = static_cast<ColliderRecord*>(RuntimeAccess::Backend(comp))) DestroyCollider(*rec);
}

void BulletPhysicsWorld::DestroyCollider(ColliderRecord& c) {
  DropPairsOf(c);
  DetachFromBody(c);
  if (c.leaf) {
    (c.inFixedTree ? fixedTree_ : tree_).remove(c.leaf);
    c.leaf = nullptr;
  }
  if (c.moved) std::erase(moved_, &c);
  if (c.requery) std::erase(requery_, &c);
  DropNear(c);
  if (Collider* comp = c.comp.get()) RuntimeAccess::SetBackend(*comp, nullptr);
  SwapRemove(colliders_, c.slot);
}

void BulletPhysicsWorld::DropPairsOf(const ColliderRecord& c) {
  std::erase_if(pairs_, [&](const Pair& p) { return p.a == &c || p.b == &c; });
}

// ------------------------------------------------------------------------------- topology

btTransform BulletPhysicsWorld::ObjectPose(const GameObject& o) const { return WorldPose(o); }

btTransform BulletPhysicsWorld::BodyPoseFromObject(BodyRecord& b) const {
  const GameObject& o = b.comp->gameObject();
  Lineage up;
  up.Walk(o);
  return BodyPoseFromObject(b, o, up);
}

btTransform BulletPhysicsWorld::BodyPoseFromObject(BodyRecord& b, const GameObject& o,
                                                   const Lineage& up) const {
  const GameObject* parent = o.parent();
  const uint64_t parentStamp = up.stamp;
  const Quat local = o.transform().localRotation();
  BodyRecord::PoseMemo& m = b.poseMemo;
  if (m.valid && m.parent == parent && m.parentStamp == parentStamp && SameBits(m.local, local)) {
    // The rotations come out as they did, and the centre of mass turned by them; the origin
    // by the same sums as in the full product.
    return btTransform(m.bodyBasis, m.comOffset + ToBt(up.Position(o)));
  }
  const btTransform object = ObjectPose(o);
  const btTransform body = object * btTransform(btQuaternion::getIdentity(), b.com);
  const btMatrix3x3& r = object.getBasis();
  m = {true,
       parent,
       parentStamp,
       local,
       object.getBasis(),
       body.getBasis(),
       b.com.dot3(r[0], r[1], r[2])};
  return body;
}

static BodyRecord* FindBody(const Collider& c) {
  for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
    if (auto* rb = o->GetComponent<RigidBody>(); rb && RuntimeAccess::Backend(*rb))
      return static_cast<BodyRecord*>(RuntimeAccess::Backend(*rb));
  }
  return nullptr;
}

void BulletPhysicsWorld::FlushTopology() {
  if (!topologyDirty_) return;
  topologyDirty_ = false;
  for (auto& v : vehicles_)
    if (!v->body) LinkVehicle(*v);
  bool resolveAll = bodiesChanged_;
  bodiesChanged_ = false;
  for (auto& c : colliders_) {
    if (c->needsAttach) {
      ReadGeometry(*c);
      AttachCollider(*c, true);
    } else if (resolveAll) {
      AttachCollider(*c, false);
    }
  }
  for (auto& b : bodies_)
    if (b->shapeDirty) RebuildBody(*b);
  for (auto& v : vehicles_)
    if (v->body && !v->vehicle) CreateVehicleSim(*v);
}

void BulletPhysicsWorld::ReadGeometry(ColliderRecord& c) {
  Collider* comp = c.comp.get();
  c.shape.reset();
  c.triangles.reset();
  c.kind = ColliderShape::None;
  if (!comp) return;
  Vec3 scale = AbsScale(comp->transform().lossyScale());
  c.trigger = comp->isTrigger;
  c.scaledCenter = ToBt(Scale(comp->center, comp->transform().lossyScale()));
  if (auto* box = dynamic_cast<BoxCollider*>(comp)) {
    Vec3 h = Scale(AbsScale(box->size), scale) * 0.5f;
    c.kind = ColliderShape::Box;
    c.half =
        btVector3(std::max<btScalar>(h.x, kMinHalfExtent), std::max<btScalar>(h.y, kMinHalfExtent),
                  std::max<btScalar>(h.z, kMinHalfExtent));
    if (!c.trigger) c.shape = std::make_unique<btBoxShape>(c.half);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(comp)) {
    float s = std::max({scale.x, scale.y, scale.z});
    c.kind = ColliderShape::Sphere;
    c.radius = std::max<btScalar>(std::fabs(sphere->radius) * s, kMinHalfExtent);
    if (!c.trigger) c.shape = std::make_unique<btSphereShape>(c.radius);
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(comp)) {
    ReadMesh(c, *mesh, comp->transform().lossyScale());
  } else {
    engine_.log().Error("collider on '" + comp->name() + "' has no shape (use a box or a sphere)");
  }
}

void BulletPhysicsWorld::ReadMesh(ColliderRecord& c, const MeshCollider& mesh, Vec3 scale) {
  c.triangles.reset();
  const std::string& who = mesh.name();
  if (mesh.isTrigger) {
    engine_.log().Error("mesh collider on '" + who + "' cannot be a trigger; ignored");
    return;
  }
  if (FindBody(mesh)) {
    engine_.log().Error("mesh collider on '" + who +
                        "' rides on a body; only scenery may be a mesh");
    return;
  }
  const size_t n = mesh.vertices.size();
  if (mesh.indices.empty() || mesh.indices.size() % 3 != 0) {
    engine_.log().Error("mesh collider on '" + who + "' needs three indices per triangle");
    return;
  }
  for (uint32_t i : mesh.indices) {
    if (i >= n) {
      engine_.log().Error("mesh collider on '" + who + "' indexes past its vertices");
      return;
    }
  }
  auto tris = std::make_unique<btTriangleMesh>(true, false);
  tris->preallocateVertices(static_cast<int>(n));
  for (size_t k = 0; k < mesh.indices.size(); k += 3) {
    btVector3 v[3];
    for (int j = 0; j < 3; ++j)
      v[j] = ToBt(Scale(mesh.vertices[mesh.indices[k + j]] + mesh.center, scale));
    tris->addTriangle(v[0], v[1], v[2], true);
  }
  c.kind = ColliderShape::Mesh;
  c.scaledCenter = btVector3(0, 0, 0);  // folded into the vertices
  c.shape = std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
  c.triangles = std::move(tris);
}

void BulletPhysicsWorld::AttachCollider(ColliderRecord& c, bool fresh) {
  Collider* comp = c.comp.get();
  if (!comp) return;
  BodyRecord* nb = FindBody(*comp);
  c.needsAttach = false;
  if (!fresh && nb == c.body) return;
  // Freshly read, it may be a trigger now or no longer, and on another body its old body's
  // parts are neighbours now: its neighbours are found again.
  if (c.leaf) MarkRequery(c);
  DetachFromBody(c);
  c.body = nb;
  MarkMoved(c);
  c.stamp = comp->transform().changeStamp();
  if (nb) {
    nb->colliders.push_back(&c);
    nb->shapeDirty = true;
    nb->glide = false;
    return;  // pose and leaf follow in RebuildBody
  }
  c.world =
      ObjectPose(comp->gameObject()) * btTransform(btQuaternion::getIdentity(), c.scaledCenter);
  if (c.shape) {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
    info.m_friction = comp->friction;
    c.staticBody = std::make_unique<btRigidBody>(info);
    c.staticBody->setWorldTransform(c.world);
    world_->addRigidBody(c.staticBody.get());
  }
  Watch(c, true);
  UpdateLeaf(c);
}

void BulletPhysicsWorld::Watch(ColliderRecord& c, bool on) {
  if (c.watching == on) return;
  c.watching = on;
  Collider* comp = c.comp.get();
  if (on) c.watched = comp ? &comp->gameObject() : nullptr;
  // An object that went away took its count from its ancestors with it.
  GameObject* from = comp ? &comp->gameObject() : c.watched.get();
  if (!on) c.watched.reset();
  for (GameObject* o = from; o; o = o->parent()) {
    uint32_t& w = RuntimeAccess::Watchers(o->transform());
    w = on ? w + 1 : w - (w > 0);
  }
}

void BulletPhysicsWorld::DetachFromBody(ColliderRecord& c) {
  Watch(c, false);
  if (c.staticBody) {
    world_->removeRigidBody(c.staticBody.get());
    c.staticBody.reset();
  }
  if (!c.body) return;
  std::erase(c.body->colliders, &c);
  c.body->shapeDirty = true;
  c.body->glide = false;
  topologyDirty_ = true;
  c.body = nullptr;
}

void BulletPhysicsWorld::ComputeLocal(ColliderRecord& c) {
  const BodyRecord& b = *c.body;
  const GameObject& bo = b.comp->gameObject();
  const GameObject& co = c.comp->gameObject();
  btTransform rel =
      &co == &bo ? btTransform::getIdentity() : ObjectPose(bo).inverse() * ObjectPose(co);
  c.local = btTransform(btQuaternion::getIdentity(), -b.com) * rel *
            btTransform(btQuaternion::getIdentity(), c.scaledCenter);
  c.madeIn = 0;
  c.localStamp = StampBelow(co, bo);
  c.onBodyObject = &co == &bo;
}

void BulletPhysicsWorld::RebuildBody(BodyRecord& b) {
  RigidBody* comp = b.comp.get();
  b.shapeDirty = false;
  if (!comp) return;
  RemoveFromWorld(b);
  b.com = b.vehicle ? ChassisCentreOfMass(*b.vehicle) : btVector3(0, 0, 0);
  b.poseMemo.valid = false;
  b.glide = false;
  std::unique_ptr<btCompoundShape> compound = std::make_unique<BodyShape>();
  b.hasSolids = false;
  btScalar friction = 0;
  for (ColliderRecord* c : b.colliders) {
    ComputeLocal(*c);
    c->childIndex = -1;
    if (c->trigger || !c->shape) continue;
    c->childIndex = compound->getNumChildShapes();
    compound->addChildShape(c->local, c->shape.get());
    friction = std::max<btScalar>(friction, c->comp->friction);
    b.hasSolids = true;
  }
  b.rb->setCollisionShape(b.hasSolids ? static_cast<btCollisionShape*>(compound.get())
                                      : placeholderShape_.get());
  b.compound = std::move(compound);
  if (b.hasSolids) b.rb->setFriction(friction);
  btTransform pose = BodyPoseFromObject(b);
  b.rb->setWorldTransform(pose);
  b.rb->setInterpolationWorldTransform(pose);
  b.stamp = comp->transform().changeStamp();
  b.settingsApplied = false;
  ApplyBodySettings(b);
  AddToWorld(b);
  RefreshBodyColliders(b);
}

void BulletPhysicsWorld::AddToWorld(BodyRecord& b) {
  if (b.inWorld) return;
  btRigidBody& rb = *b.rb;
  b.inWorld = true;
  b.inBullet = b.hasSolids || !b.kinematic;
  if (b.hasSolids) {
    world_->addRigidBody(&rb);
  } else if (b.inBullet) {
    // Nothing to collide with: simulated, but in no collision group.
    world_->addRigidBody(&rb, 0, 0);
  }
  rb.setGravity(b.gravity ? btVector3(0, -kGravity, 0) : btVector3(0, 0, 0));
  if (b.kinematic || b.vehicle) {
    rb.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
  }
}

void BulletPhysicsWorld::RemoveFromWorld(BodyRecord& b) {
  if (!b.inWorld) return;
  if (b.inBullet) world_->removeRigidBody(b.rb.get());
  b.inWorld = b.inBullet = false;
}

void BulletPhysicsWorld::ApplyBodySettings(BodyRecord& b) {
  RigidBody* comp = b.comp.get();
  if (!comp) return;
  btRigidBody& rb = *b.rb;
  float mass = comp->massKg > 0 ? comp->massKg : 1e-3f;
  bool kinematic = comp->isKinematic();
  bool fresh = !b.settingsApplied;
  b.glide = false;
  b.settingsApplied = true;
  if (fresh || kinematic != b.kinematic || mass != b.mass || comp->useGravity != b.gravity) {
    bool kinChanged = !fresh && kinematic != b.kinematic;
    bool wasIn = b.inWorld;
    if (kinChanged) RemoveFromWorld(b);
    if (kinematic) {
      rb.setMassProps(0, btVector3(0, 0, 0));
      rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
      rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      btVector3 inertia(0, 0, 0);
      if (b.hasSolids)
        b.compound->calculateLocalInertia(mass, inertia);
      else
        inertia = btVector3(1, 1, 1) * (mass * btScalar(0.1));
      rb.setMassProps(mass, inertia);
    }
    rb.updateInertiaTensor();
    b.gravity = comp->useGravity;
    if (b.gravity)
      rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
      rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.gravity ? btVector3(0, -kGravity, 0) : btVector3(0, 0, 0));
    if (kinChanged || (fresh && kinematic)) {
      // Held where it is, or resuming from rest.
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
      MovingOnlyWorld::VelocitySet(rb);
      rb.clearForces();
    }
    b.kinematic = kinematic;
    b.mass = mass;
    if (kinChanged && wasIn) AddToWorld(b);
  }
  if (fresh || comp->linearDrag != b.linearDrag || comp->angularDrag != b.angularDrag) {
    rb.setDamping(DampingFromDrag(comp->linearDrag), DampingFromDrag(comp->angularDrag));
    b.linearDrag = comp->linearDrag;
    b.angularDrag = comp->angularDrag;
  }
  bool frozen = comp->freezeRotation();
  if (fresh || frozen != b.frozen) {
    rb.setAngularFactor(frozen ? 0 : 1);
    if (frozen) {
      rb.setAngularVelocity(btVector3(0, 0, 0));
      MovingOnlyWorld::VelocitySet(rb);
    }
    b.frozen = frozen;
  }
}

void BulletPhysicsWorld::SetKinematic(BodyRecord& b) {
  ApplyBodySettings(b);
  RefreshBodyColliders(b);
}

void BulletPhysicsWorld::SetFreezeRotation(BodyRecord& b) { ApplyBodySettings(b); }

// Out of line: most refreshes keep the basis, and the full product inlined slowed them.
[[gnu::noinline]] static void PlaceAnew(ColliderRecord& c, const btTransform& pose,
                                        uint64_t generation) {
  c.world = pose * c.local;
  const btMatrix3x3& r = pose.getBasis();
  c.offset = c.local.getOrigin().dot3(r[0], r[1], r[2]);
  c.madeIn = generation;
}

// UpdateLeaf's common case, inline: a collider on a body, its basis kept, still inside its leaf.
inline bool BulletPhysicsWorld::LeafHolds(ColliderRecord& c) {
  if (c.kind == ColliderShape::None || c.kind == ColliderShape::Mesh) return true;
  if (!c.leaf || c.inFixedTree || !c.body) return false;
  BoundsAround(c.world.getOrigin(), c.extent, c.boundsMin, c.boundsMax);
  return c.leaf->volume.Contain(btDbvtVolume::FromMM(c.boundsMin, c.boundsMax));
}

void BulletPhysicsWorld::RefreshBodyColliders(BodyRecord& b) {
  b.glide = false;
  const btTransform& pose = b.rb->getWorldTransform();
  if (b.basisGeneration == 0 || !SameBits(b.refreshBasis, pose.getBasis())) {
    b.refreshBasis = pose.getBasis();
    ++b.basisGeneration;
  }
  for (ColliderRecord* c : b.colliders) {
    const btVector3 was = c->world.getOrigin();
    // The same basis from the same two: only the origin, as the full product makes it.
    const bool kept = c->madeIn == b.basisGeneration;
    if (kept)
      c->world.setOrigin(c->offset + pose.getOrigin());
    else
      PlaceAnew(*c, pose, b.basisGeneration);
    MarkMoved(*c);
    if (kept && LeafHolds(*c)) continue;
    UpdateLeaf(*c, c->leaf ? c->world.getOrigin() - was : btVector3(0, 0, 0), kept);
  }
}

[[gnu::always_inline]] inline bool BulletPhysicsWorld::Glide(BodyRecord& b, const GameObject& o,
                                                             const Lineage& up) {
  const BodyRecord::PoseMemo& m = b.poseMemo;
  if (m.parent != o.parent() || m.parentStamp != up.stamp ||
      !SameBits(m.local, o.transform().localRotation()))
    return false;
  for (const ColliderRecord* c : b.colliders) {
    if (c->onBodyObject) continue;
    const Collider* comp = c->comp.get();  // gone: the full path says so
    if (!comp) return false;
    const GameObject& co = comp->gameObject();
    if (&co != &o && StampBelow(co, o) != c->localStamp) return false;
  }
  // By the same sums as BodyPoseFromObject's, the shape's bounds and RefreshBodyColliders'.
  const btVector3 origin = m.comOffset + ToBt(up.Position(o));
  btRigidBody& rb = *b.rb;
  const btTransform pose(m.bodyBasis, origin);
  rb.setWorldTransform(pose);
  rb.setInterpolationWorldTransform(pose);
  world_->GlideBounds(&rb, *static_cast<const BodyShape*>(rb.getCollisionShape()));
  for (ColliderRecord* c : b.colliders) {
    const btVector3 was = c->world.getOrigin();
    c->world.setOrigin(c->offset + origin);
    MarkMoved(*c);
    if (!LeafHolds(*c))
      UpdateLeaf(*c, c->leaf ? c->world.getOrigin() - was : btVector3(0, 0, 0), true);
  }
  return true;
}

void BulletPhysicsWorld::UpdateLeaf(ColliderRecord& c, const btVector3& motion, bool basisKept) {
  if (c.kind == ColliderShape::None || c.kind == ColliderShape::Mesh) return;
  if (!basisKept)
    c.extent = c.kind == ColliderShape::Box ? BoxExtent(c.world.getBasis(), c.half)
                                            : btVector3(c.radius, c.radius, c.radius);
  BoundsAround(c.world.getOrigin(), c.extent, c.boundsMin, c.boundsMax);
  btDbvtVolume vol = btDbvtVolume::FromMM(c.boundsMin, c.boundsMax);
  const bool fixed = !c.body && !c.movedByGame;
  if (c.leaf && c.inFixedTree != fixed) {
    (c.inFixedTree ? fixedTree_ : tree_).remove(c.leaf);
    c.leaf = nullptr;
  }
  btDbvt& tree = fixed ? fixedTree_ : tree_;
  if (c.leaf) {
    // Only when it leaves its padded leaf.
    if (c.leaf->volume.Contain(vol)) return;
    const bool lead = motion.length2() <= kMaxLeadMotion * kMaxLeadMotion;
    if (tree.update(c.leaf, vol, lead ? motion * kLeafLeadSteps : btVector3(0, 0, 0), kLeafMargin))
      MarkRequery(c);
  } else {
    vol.Expand(btVector3(kLeafMargin, kLeafMargin, kLeafMargin));
    c.leaf = tree.insert(vol, &c);
    c.inFixedTree = fixed;
    fixedInserts_ += fixed;
    MarkRequery(c);
  }
}

void BulletPhysicsWorld::MarkRequery(ColliderRecord& c) {
  if (c.requery) return;
  c.requery = true;
  requery_.push_back(&c);
}

void BulletPhysicsWorld::DropNear(ColliderRecord& c) {
  for (const NearCollider& n : c.near) {
    std::vector<NearCollider>& theirs = n.other->near;
    auto it = std::find_if(theirs.begin(), theirs.end(),
                           [&c](const NearCollider& e) { return e.other == &c; });
    if (it != theirs.end() - 1) *it = std::move(theirs.back());
    theirs.pop_back();
  }
  c.near.clear();
}

void BulletPhysicsWorld::FindNear() {
  // A leaf found by one that changed before it is dropped and found again from its side.
  for (ColliderRecord* c : requery_) {
    c->requery = false;
    DropNear(*c);
    if (!c->leaf) continue;
    CollectNear(*c, tree_);
    // Two pieces of scenery that stay put never matter to each other.
    if (!c->inFixedTree) CollectNear(*c, fixedTree_);
  }
  requery_.clear();
}

void BulletPhysicsWorld::CollectNear(ColliderRecord& self, const btDbvt& tree) {
  ForEachLeafMeeting(tree, self.leaf->volume, treeStack_, [&](const btDbvtNode* n) {
    auto* other = static_cast<ColliderRecord*>(n->data);
    if (other == &self || (!self.trigger && !other->trigger)) return;  // solids never enter
    if (self.body && other->body == self.body) return;                 // nor do parts of one body
    self.near.push_back({other, nullptr});
    other->near.push_back({&self, nullptr});
  });
}

void BulletPhysicsWorld::RebalanceTrees() {
  if (fixedInserts_ >= kRebuildAfterInserts) fixedTree_.optimizeTopDown();
  fixedInserts_ = 0;
  // Which leaves a query finds does not depend on the tree's shape, only how long it takes:
  // the moving tree is tidied every few steps, as often as its queries are the better for it.
  if (tidyEvery_ > 0 && steps_ % tidyEvery_ == 0)
    tree_.optimizeIncremental(1 + tree_.m_leaves / 100);
  // Bullet moves proxies that rested for a few steps into a set it only tidies a little at a
  // time; after static scenery arrives that set is rebuilt once.
  btDbvt& resting = broadphase_->m_sets[1];
  if (std::abs(resting.m_leaves - bulletFixedLeaves_) >=
      std::max(kRebuildAfterInserts, bulletFixedLeaves_ / 8)) {
    broadphase_->RebuildResting();
    bulletFixedLeaves_ = resting.m_leaves;
  }
}

void BulletPhysicsWorld::MarkMoved(ColliderRecord& c) {
  if (c.moved) return;
  c.moved = true;
  moved_.push_back(&c);
}

// ---------------------------------------------------------------------------------- frame

void BulletPhysicsWorld::Sweep() {
  // Records whose component went away without its hooks (torn down with the engine). Once the
  // colliders' cursor has gone all the way round with no engine object gone, every record is
  // known alive until one goes: the walk would only move the cursor on.
  if (HandleTable::releases() != sweptAtReleases_) {
    sweptAtReleases_ = HandleTable::releases();
    collidersToCheck_ = colliders_.size();
    for (size_t i = vehicles_.size(); i-- > 0;)
      if (!vehicles_[i]->comp) RemoveVehicleRecord(*vehicles_[i]);
    for (size_t i = bodies_.size(); i-- > 0;)
      if (!bodies_[i]->comp) DestroyBody(*bodies_[i]);
  }
  for (size_t n = 0; n < kSweepPerAdvance && !colliders_.empty(); ++n) {
    if (sweepCursor_ >= colliders_.size()) sweepCursor_ = 0;
    const bool check = collidersToCheck_ > 0;
    if (check) --collidersToCheck_;
    if (check && !colliders_[sweepCursor_]->comp)
      DestroyCollider(*colliders_[sweepCursor_]);
    else
      ++sweepCursor_;
  }
}

void BulletPhysicsWorld::Advance(double scaledDt, std::vector<TriggerEntry>& entries) {
  Sweep();
  FlushTopology();
  if (!(scaledDt > 0)) return;
  accumulator_ += scaledDt;
  // The epsilon keeps a frame of exactly one step from rounding down to none.
  auto due = static_cast<int64_t>(std::floor((accumulator_ + 1e-9) / kPhysicsStepSeconds));
  accumulator_ = std::max(0.0, accumulator_ - static_cast<double>(due) * kPhysicsStepSeconds);
  int steps = static_cast<int>(std::min<int64_t>(due, kMaxStepsPerAdvance));
  for (int i = 0; i < steps; ++i) Step(entries);
}

void BulletPhysicsWorld::Step(std::vector<TriggerEntry>& entries) {
  drawn_.clear();
  SyncBeforeStep();
  FlushTopology();
  const auto dt = static_cast<btScalar>(kPhysicsStepSeconds);
  for (auto& v : vehicles_)
    if (v->vehicle) ApplyVehicleControls(*v, dt);
  world_->stepSimulation(dt, 0, dt);
  ++steps_;
  WriteBackAfterStep();
  FindOverlaps(entries);
}

void BulletPhysicsWorld::SyncBeforeStep() {
  for (auto& bp : bodies_) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    RigidBody* comp = b.comp.get();
    if (!comp) continue;
    if (!SettingsStand(b, *comp)) ApplyBodySettings(b);
    const GameObject& o = comp->gameObject();
    Lineage& up = walk_;
    up.Walk(o);
    // The object's change stamp: its own or its parent's.
    const uint64_t s = std::max(RuntimeAccess::Stamp(o.transform()), up.stamp);
    bool teleported = s != b.stamp;
    if (teleported && b.glide && Glide(b, o, up)) {
      b.stamp = s;
      continue;
    }
    if (teleported) {
      // Moved by game code: put the body there. A dynamic body keeps its velocity.
      btTransform pose = BodyPoseFromObject(b, o, up);
      b.rb->setWorldTransform(pose);
      b.rb->setInterpolationWorldTransform(pose);
      if (!b.kinematic) b.rb->activate(true);
      if (b.inBullet) world_->UpdateBounds(b.rb.get());
      b.stamp = s;
    }
    bool childMoved = false;
    for (ColliderRecord* c : b.colliders) {
      if (c->onBodyObject) continue;
      const GameObject& co = c->comp->gameObject();
      if (&co == &o) continue;
      // Moved with the body only: its place on the body is as it was. (Reparented away, it no
      // longer reaches the body, so the walk takes in the object's own newer stamp.)
      if (StampBelow(co, o) == c->localStamp) continue;
      if (FindBody(*c->comp) != &b) {
        // Reparented away from this body.
        c->needsAttach = true;
        topologyDirty_ = true;
        continue;
      }
      ComputeLocal(*c);
      if (c->childIndex >= 0) b.compound->updateChildTransform(c->childIndex, c->local, true);
      childMoved = true;
    }
    if (childMoved && b.inBullet) world_->UpdateBounds(b.rb.get());
    if (teleported || childMoved) RefreshBodyColliders(b);
    // Its pose, shape bounds and colliders all made with the memo's basis just now.
    b.glide = teleported && b.kinematic && b.rb->isKinematicObject() &&
              BodyShape::Of(b.rb->getCollisionShape()) && b.poseMemo.valid;
  }
  SyncMovedStatics();
}

void BulletPhysicsWorld::SyncMovedStatics() {
  if (runtime_) {
    auto& moves = runtime_->watchedMoves();
    for (const Ref<GameObject>& r : moves) {
      if (GameObject* o = r.get()) {
        RuntimeAccess::ClearMoveNoted(o->transform());
        CollectStatics(*o);
      }
    }
    moves.clear();
  } else {
    for (auto& cp : colliders_)
      if (cp->watching) movedStatics_.push_back(cp.get());
  }
  // In the order of the collider list, as a walk over all of them would take them.
  std::sort(movedStatics_.begin(), movedStatics_.end(),
            [](const ColliderRecord* a, const ColliderRecord* b) { return a->slot < b->slot; });
  movedStatics_.erase(std::unique(movedStatics_.begin(), movedStatics_.end()), movedStatics_.end());
  for (ColliderRecord* c : movedStatics_) SyncStatic(*c);
  movedStatics_.clear();
}

void BulletPhysicsWorld::CollectStatics(GameObject& o) {
  if (RuntimeAccess::Watchers(o.transform()) == 0) return;
  for (const auto& comp : o.components()) {
    auto* col = dynamic_cast<Collider*>(comp.get());
    if (!col || !RuntimeAccess::Backend(*col)) continue;
    auto* rec = static_cast<ColliderRecord*>(RuntimeAccess::Backend(*col));
    if (rec->watching) movedStatics_.push_back(rec);
  }
  for (GameObject* child : o.children()) CollectStatics(*child);
}

void BulletPhysicsWorld::SyncStatic(ColliderRecord& c) {
  if (c.body || c.needsAttach) return;
  Collider* comp = c.comp.get();
  if (!comp) return;
  uint64_t s = comp->transform().changeStamp();
  if (s == c.stamp) return;
  c.stamp = s;
  if (FindBody(*comp)) {
    // Now under a body.
    c.needsAttach = true;
    topologyDirty_ = true;
    return;
  }
  c.world =
      ObjectPose(comp->gameObject()) * btTransform(btQuaternion::getIdentity(), c.scaledCenter);
  if (c.staticBody) {
    c.staticBody->setWorldTransform(c.world);
    world_->UpdateBounds(c.staticBody.get());
  }
  MarkMoved(c);
  c.movedByGame = true;
  UpdateLeaf(c);
}

void BulletPhysicsWorld::WriteBackAfterStep() {
  for (auto& bp : bodies_) {
    BodyRecord& b = *bp;
    if (!b.inWorld || b.kinematic || !b.rb->isActive()) continue;
    RigidBody* comp = b.comp.get();
    if (!comp) continue;
    btTransform obj = b.rb->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -b.com);
    Transform& t = comp->transform();
    b.prevPose = {t.position(), t.rotation()};
    b.currPose = {FromBt(obj.getOrigin()), FromBt(obj.getRotation())};
    t.SetPositionAndRotation(b.currPose.position, b.currPose.rotation);
    b.stamp = t.changeStamp();
    drawn_.emplace_back(&comp->gameObject(), &b);
    RefreshBodyColliders(b);
  }
  std::sort(drawn_.begin(), drawn_.end());
}

double BulletPhysicsWorld::stepFraction() const {
  return std::clamp(accumulator_ / kPhysicsStepSeconds, 0.0, 1.0);
}

Pose BulletPhysicsWorld::DrawnPose(const GameObject& o, const Pose& world, float fraction) const {
  if (drawn_.empty()) return world;
  for (const GameObject* a = &o; a; a = a->parent()) {
    auto it = std::lower_bound(drawn_.begin(), drawn_.end(), a,
                               [](const auto& d, const GameObject* key) { return d.first < key; });
    if (it == drawn_.end() || it->first != a) continue;
    const BodyRecord& b = *it->second;
    const RigidBody* comp = b.comp.get();
    // Moved by game code since the step: drawn where it now is.
    if (!comp || &comp->gameObject() != a || comp->transform().changeStamp() != b.stamp)
      return world;
    const Pose body{Lerp(b.prevPose.position, b.currPose.position, fraction),
                    Nlerp(b.prevPose.rotation, b.currPose.rotation, fraction)};
    if (a == &o) return body;
    // Carried along: the same offset from the drawn body as from the body's physics pose.
    const Quat inv = b.currPose.rotation.Inverse();
    const Vec3 offset = inv * (world.position - b.currPose.position);
    return {body.position + body.rotation * offset, body.rotation * (inv * world.rotation)};
  }
  return world;
}

void BulletPhysicsWorld::FindOverlaps(std::vector<TriggerEntry>& entries) {
  nextPairs_.clear();
  // Pairs where neither side moved cannot have changed.
  for (const Pair& p : pairs_)
    if (!p.a->moved && !p.b->moved) nextPairs_.push_back(p);

  RebalanceTrees();
  FindNear();
  for (ColliderRecord* self : moved_) {
    for (NearCollider& n : self->near) {
      ColliderRecord* other = n.other;
      if (self->body && other->body == self->body) continue;  // parts of one body
      if (!self->trigger && !other->trigger) continue;
      if (!self->body && !other->body && !self->movedByGame && !other->movedByGame) continue;
      if (other->moved && other->id < self->id) continue;  // found from the other side
      if (!BoundsMeet(*self, *other) || !ExactOverlap(*self, *other, n.memo)) continue;
      nextPairs_.push_back(Pair{PairKey(self->id, other->id), self, other});
    }
  }
  std::sort(nextPairs_.begin(), nextPairs_.end());

  // New pairs are the entries of this step.
  newEntries_.clear();
  auto prev = pairs_.begin();
  for (const Pair& p : nextPairs_) {
    while (prev != pairs_.end() && prev->key < p.key) ++prev;
    if (prev != pairs_.end() && prev->key == p.key) continue;
    ColliderRecord* trigger = p.a;
    ColliderRecord* other = p.b;
    if (!trigger->trigger || (other->trigger && other->id < trigger->id)) std::swap(trigger, other);
    newEntries_.push_back(Entry{trigger->id, other->id, trigger, other});
  }
  std::sort(newEntries_.begin(), newEntries_.end(), [](const Entry& x, const Entry& y) {
    return x.triggerIndex != y.triggerIndex ? x.triggerIndex < y.triggerIndex
                                            : x.otherIndex < y.otherIndex;
  });
  for (const Entry& e : newEntries_)
    entries.push_back(TriggerEntry{e.trigger->comp, e.other->comp});
  pairs_.swap(nextPairs_);
  for (ColliderRecord* c : moved_) c->moved = false;
  moved_.clear();
}

}  // namespace bl::rt
