#include "runtime/bullet_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace bl::rt {

namespace {

// A kinematic body this far from every dynamic body's bounds cannot touch one within a step.
constexpr btScalar kReachM = 10;
// Beyond this many dynamic bodies every kinematic body has its velocity worked out each step.
constexpr size_t kMaxReachBodies = 16;
constexpr int kVelocityPending = 1;  // in a kinematic body's user index

bool SameBits(const btTransform& a, const btTransform& b) {
  for (int i = 0; i < 3; ++i)
    if (std::memcmp(&a.getBasis()[i][0], &b.getBasis()[i][0], 3 * sizeof(btScalar)) != 0)
      return false;
  return std::memcmp(&a.getOrigin()[0], &b.getOrigin()[0], 3 * sizeof(btScalar)) == 0;
}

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
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  void* mem = btAlignedAlloc(sizeof(MovingOnlyIslands), 16);
  m_islandManager = new (mem) MovingOnlyIslands(*this);
}

void MovingOnlyWorld::addCollisionObject(btCollisionObject* obj, int group, int mask) {
  btDiscreteDynamicsWorld::addCollisionObject(obj, group, mask);
  obj->setUserIndex2(boundsPass_ - 1);  // a new proxy: its bounds are the pass's to refresh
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
  for (btCollisionObject* o : movers())
    if ((m_forceUpdateAllAabbs || o->isActive()) && !BoundsFresh(*o)) updateSingleAabb(o);
  ++boundsPass_;
}

void MovingOnlyWorld::UpdateBounds(btCollisionObject* obj) {
  updateSingleAabb(obj);
  if (!obj->isKinematicObject()) return;
  // Noted with the pose they were taken at: a pose set since makes them stale.
  obj->setUserIndex2(boundsPass_);
  obj->setUserIndex3(obj->getUpdateRevisionInternal());
}

bool MovingOnlyWorld::BoundsFresh(const btCollisionObject& obj) const {
  return obj.isKinematicObject() && obj.getUserIndex2() == boundsPass_ &&
         obj.getUserIndex3() == obj.getUpdateRevisionInternal();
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
  for (btCollisionObject* o : movers()) {
    btRigidBody* body = btRigidBody::upcast(o);
    if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject())
      continue;
    if (!reachAll_ && FarFromDynamics(*body)) {
      body->setUserIndex(kVelocityPending);
      continue;
    }
    body->saveKinematicState(timeStep);
    body->setUserIndex(0);
  }
}

bool MovingOnlyWorld::FarFromDynamics(const btRigidBody& body) const {
  // Moved since its velocity was last worked out: the velocity of that move is due now.
  if (!SameBits(body.getWorldTransform(), body.getInterpolationWorldTransform())) return false;
  const btBroadphaseProxy* p = body.getBroadphaseHandle();
  if (!p) return false;
  for (size_t i = 0; i < reach_.size(); i += 2)
    if (TestAabbAgainstAabb2(p->m_aabbMin, p->m_aabbMax, reach_[i], reach_[i + 1])) return false;
  return true;
}

void MovingOnlyWorld::VelocitySet(btRigidBody& body) { body.setUserIndex(0); }

void MovingOnlyWorld::SettleVelocity(btRigidBody& body, btScalar timeStep) {
  if (body.getUserIndex() != kVelocityPending) return;
  body.saveKinematicState(timeStep);
  body.setUserIndex(0);
}

// ---------------------------------------------------------------------------- broadphase

namespace {
bool Dynamic(const btBroadphaseProxy& p) {
  return (p.m_collisionFilterGroup & ~btBroadphaseProxy::StaticFilter) != 0;
}
}  // namespace

void MovingOnlyBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                                   const btVector3& aabbMax, btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (proxy->stage == STAGECOUNT) {
    restingDynamic_ -= Dynamic(*proxy);  // back to the moving set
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
  if (proxy->stage == STAGECOUNT) restingDynamic_ -= Dynamic(*proxy);
  btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
}

void MovingOnlyBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The proxies of the stage Bullet is about to advance to move to the resting set.
  for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1])
    restingDynamic_ += Dynamic(*p);
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

}  // namespace bl::rt
