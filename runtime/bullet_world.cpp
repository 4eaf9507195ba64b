#include "runtime/bullet_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace bl::rt {

namespace {

// A kinematic body this far from every dynamic body's bounds cannot touch one within a step.
constexpr btScalar kReachM = 10;
// Beyond this many dynamic bodies every kinematic body has its velocity worked out each step.
constexpr size_t kMaxReachBodies = 16;
constexpr int kVelocityPending = 1;  // in a kinematic body's user index

// Neither static nor kinematic-with-static-flags can change without leaving the world first
// (bodies are removed and added again when they turn kinematic), so this holds while it is in.
bool Fixed(const btCollisionObject& o) { return o.isStaticObject() && !o.isKinematicObject(); }

// The island passes over the movers only; per object they do what the walk over every object
// does (a fixed object's marks are set when it is added).
class MovingOnlyIslands final : public btSimulationIslandManager {
 public:
  explicit MovingOnlyIslands(MovingOnlyWorld& world) : world_(world) {}

  void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
    int index = 0;
    for (btCollisionObject* o : world_.movers()) {
      if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
      o->setCompanionId(-1);
      o->setHitFraction(btScalar(1.));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    int index = 0;
    for (btCollisionObject* o : world_.movers()) {
      if (!o->isStaticOrKinematicObject()) {
        o->setIslandTag(getUnionFind().find(index));
        getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
        o->setCompanionId(-1);
        ++index;
      } else {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      }
    }
  }

 private:
  MovingOnlyWorld& world_;
};

}  // namespace

MovingOnlyWorld::MovingOnlyWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                 btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config),
      moving_(dynamic_cast<MovingOnlyBroadphase*>(broadphase)) {
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  void* mem = btAlignedAlloc(sizeof(MovingOnlyIslands), 16);
  m_islandManager = new (mem) MovingOnlyIslands(*this);
}

void MovingOnlyWorld::addCollisionObject(btCollisionObject* obj, int group, int mask) {
  btDiscreteDynamicsWorld::addCollisionObject(obj, group, mask);
  // A new proxy, made with bounds of its own: the pass's to refresh.
  obj->setUserIndex2(boundsPass_ - 1);
  obj->setUserIndex3(obj->getUpdateRevisionInternal() - 1);
  if (Fixed(*obj)) {
    obj->setIslandTag(-1);
    obj->setCompanionId(-2);
    obj->setHitFraction(btScalar(1.));
    return;
  }
  if (!movers_.empty() && movers_.back()->getWorldArrayIndex() > obj->getWorldArrayIndex())
    moversSorted_ = false;
  movers_.push_back(obj);
}

void MovingOnlyWorld::Forget(btCollisionObject* obj) {
  auto it = std::find(movers_.begin(), movers_.end(), obj);
  if (it != movers_.end()) movers_.erase(it);
  moversSorted_ = false;  // the removal moved the world's last object into the hole
}

void MovingOnlyWorld::removeCollisionObject(btCollisionObject* obj) {
  if (btRigidBody::upcast(obj)) {
    removeRigidBody(btRigidBody::upcast(obj));
    return;
  }
  Forget(obj);
  btDiscreteDynamicsWorld::removeCollisionObject(obj);
}

void MovingOnlyWorld::removeRigidBody(btRigidBody* body) {
  Forget(body);
  btDiscreteDynamicsWorld::removeRigidBody(body);
}

const std::vector<btCollisionObject*>& MovingOnlyWorld::movers() {
  if (!moversSorted_) {
    std::sort(movers_.begin(), movers_.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
    moversSorted_ = true;
  }
  return movers_;
}

void MovingOnlyWorld::updateAabbs() {
  for (btCollisionObject* o : movers()) {
    if (!(m_forceUpdateAllAabbs || o->isActive()) || BoundsFresh(*o)) continue;
    btBroadphaseProxy* p = o->getBroadphaseHandle();
    if (!o->isKinematicObject() || !moving_ || !p) {
      updateSingleAabb(o);
      continue;
    }
    if (o->getUserIndex3() == o->getUpdateRevisionInternal()) {
      // Neither its pose nor its shape set since its bounds were taken: the same bounds again.
      const btVector3 mn = p->m_aabbMin, mx = p->m_aabbMax;
      moving_->setAabb(p, mn, mx, m_dispatcher1);
      continue;
    }
    updateSingleAabb(o);
    if (o->getActivationState() != DISABLE_SIMULATION)
      o->setUserIndex3(o->getUpdateRevisionInternal());
  }
  ++boundsPass_;
}

void MovingOnlyWorld::UpdateBounds(btCollisionObject* obj) {
  BodyShape* shape = obj->isKinematicObject() ? BodyShape::Of(obj->getCollisionShape()) : nullptr;
  if (!shape) {
    updateSingleAabb(obj);
    if (!obj->isKinematicObject()) return;
  } else {
    btVector3 mn, mx;
    shape->BoundsInline(obj->getWorldTransform(), mn, mx);
    KinematicBounds(obj, mn, mx);
    return;
  }
  // Noted with the pose they were taken at: a pose set since makes them stale.
  obj->setUserIndex2(boundsPass_);
  obj->setUserIndex3(obj->getUpdateRevisionInternal());
}

inline void MovingOnlyWorld::KinematicBounds(btCollisionObject* obj, btVector3 mn, btVector3 mx) {
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                            gContactBreakingThreshold);
  GiveBounds(obj, mn - threshold, mx + threshold);
}

void MovingOnlyWorld::GiveBounds(btCollisionObject* obj, const btVector3& mn, const btVector3& mx) {
  if ((mx - mn).length2() < btScalar(1e12)) {
    if (moving_)
      moving_->setAabb(obj->getBroadphaseHandle(), mn, mx, m_dispatcher1);
    else
      getBroadphase()->setAabb(obj->getBroadphaseHandle(), mn, mx, m_dispatcher1);
  } else {
    updateSingleAabb(obj);
  }
  obj->setUserIndex2(boundsPass_);
  obj->setUserIndex3(obj->getUpdateRevisionInternal());
}

bool MovingOnlyWorld::BoundsFresh(const btCollisionObject& obj) const {
  return obj.isKinematicObject() && obj.getUserIndex2() == boundsPass_ &&
         obj.getUserIndex3() == obj.getUpdateRevisionInternal();
}

inline bool MovingOnlyWorld::FarFromDynamics(const btRigidBody& body) const {
  // Moved since its velocity was last worked out: the velocity of that move is due now.
  if (!SameBits(body.getWorldTransform(), body.getInterpolationWorldTransform())) return false;
  const btBroadphaseProxy* p = body.getBroadphaseHandle();
  if (!p) return false;
  for (size_t i = 0; i < reach_.size(); i += 2)
    if (TestAabbAgainstAabb2(p->m_aabbMin, p->m_aabbMax, reach_[i], reach_[i + 1])) return false;
  return true;
}

void MovingOnlyWorld::saveKinematicState(btScalar timeStep) {
  // Sleeping dynamic bodies count: a kinematic body that reaches one wakes it.
  const btVector3 widen(kReachM, kReachM, kReachM);
  reach_.clear();
  reachAll_ = false;
  for (btCollisionObject* o : movers()) {
    if (o->isStaticOrKinematicObject()) continue;
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    if (!p || reach_.size() >= 2 * kMaxReachBodies) {
      reachAll_ = true;
      break;
    }
    reach_.push_back(p->m_aabbMin - widen);
    reach_.push_back(p->m_aabbMax + widen);
  }
  // Each body's velocity is its own: the order they are taken in does not matter.
  for (btCollisionObject* o : movers_) {
    if (!o->isKinematicObject() || o->getActivationState() == ISLAND_SLEEPING) continue;
    btRigidBody* body = btRigidBody::upcast(o);
    if (!body) continue;
    if (!reachAll_ && FarFromDynamics(*body)) {
      body->setUserIndex(kVelocityPending);
      continue;
    }
    body->saveKinematicState(timeStep);
    body->setUserIndex(0);
  }
}

void MovingOnlyWorld::VelocitySet(btRigidBody& body) { body.setUserIndex(0); }

void MovingOnlyWorld::SettleVelocity(btRigidBody& body, btScalar timeStep) {
  if (body.getUserIndex() != kVelocityPending) return;
  body.saveKinematicState(timeStep);
  body.setUserIndex(0);
}

// ---------------------------------------------------------------------------- body shape

namespace {
constexpr int kBodyShapeTag = 0x426f6479;  // in the shape's user index
}  // namespace

BodyShape::BodyShape() : btCompoundShape(true) { setUserIndex(kBodyShapeTag); }

BodyShape* BodyShape::Of(btCollisionShape* shape) {
  return shape && shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
                 shape->getUserIndex() == kBodyShapeTag
             ? static_cast<BodyShape*>(shape)
             : nullptr;
}

void BodyShape::Bounds(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) {
  BoundsInline(t, aabbMin, aabbMax);
}

inline void BodyShape::BoundsInline(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) {
  const btScalar margin = m_collisionMargin;
  if (!kept_ || margin != margin_ || !SameBits(basis_, t.getBasis()) ||
      std::memcmp(&localMin_[0], &m_localAabbMin[0], 3 * sizeof(btScalar)) != 0 ||
      std::memcmp(&localMax_[0], &m_localAabbMax[0], 3 * sizeof(btScalar)) != 0) {
    btVector3 half = btScalar(0.5) * (m_localAabbMax - m_localAabbMin);
    center_ = btScalar(0.5) * (m_localAabbMax + m_localAabbMin);
    if (!m_children.size()) {  // no children: an empty box, not an illegal one
      half.setValue(0, 0, 0);
      center_.setValue(0, 0, 0);
    }
    half += btVector3(margin, margin, margin);
    const btMatrix3x3 abs = t.getBasis().absolute();
    extent_ = half.dot3(abs[0], abs[1], abs[2]);
    basis_ = t.getBasis();
    turnedCenter_ = center_.dot3(basis_[0], basis_[1], basis_[2]);
    localMin_ = m_localAabbMin;
    localMax_ = m_localAabbMax;
    margin_ = margin;
    kept_ = true;
  }
  const btVector3 center = turnedCenter_ + t.getOrigin();  // t(center_), by the same sums
  aabbMin = center - extent_;
  aabbMax = center + extent_;
}

// ---------------------------------------------------------------------------- broadphase

namespace {
bool Dynamic(const btBroadphaseProxy& p) {
  return (p.m_collisionFilterGroup & ~btBroadphaseProxy::StaticFilter) != 0;
}
}  // namespace

void MovingOnlyBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                                   const btVector3& aabbMax, btDispatcher* dispatcher) {
  if (StayInLeaf(absproxy, aabbMin, aabbMax)) return;
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (proxy->stage == STAGECOUNT) {
    restingDynamic_ -= Dynamic(*proxy);  // back to the moving set
    RestingChanged();
  } else if (restingDynamic_ == 0 &&
             !(proxy->m_collisionFilterMask & btBroadphaseProxy::StaticFilter)) {
    btDbvtNode* resting = m_sets[1].m_root;
    m_sets[1].m_root = nullptr;
    btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
    m_sets[1].m_root = resting;
    return;
  }
  btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
}

void MovingOnlyBroadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (proxy->stage == STAGECOUNT) {
    restingDynamic_ -= Dynamic(*proxy);
    RestingChanged();
  }
  btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
}

void MovingOnlyBroadphase::RebuildResting() {
  m_sets[1].optimizeTopDown();
  ++restingEdits_;
}

void MovingOnlyBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The proxies of the stage Bullet is about to advance to move to the resting set, and a set
  // with fixes left is tidied a little.
  btDbvtProxy* const resting = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT];
  for (btDbvtProxy* p = resting; p; p = p->links[1]) restingDynamic_ += Dynamic(*p);
  if (resting) RestingChanged();
  if (m_fixedleft > 0) ++restingEdits_;
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void MovingOnlyBroadphase::RestingChanged() {
  static std::atomic<uint64_t> versions{0};
  restingVersion_ = ++versions;
  ++restingEdits_;
}

}  // namespace bl::rt
