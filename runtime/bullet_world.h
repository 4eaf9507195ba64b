#pragma once
// Bullet's dynamics world, minus its walks over static scenery.
//
// Each step Bullet visits every collision object several times (bounds, the two island passes,
// kinematic state), though a static object never changes in any of them: it is never active,
// never in an island, never kinematic. This world makes those passes visit only the objects
// that can move, in the world's own array order, doing to each exactly what the full walk
// would; static objects get, once when added, the island marks a full walk would leave on them.
// So a step costs the same with 10 or 100,000 static colliders and its results are unchanged.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION)
#include <emmintrin.h>
#endif

namespace bl::rt {

// The library's box query of one tree, inline (its own sends each leaf through a virtual call):
// `leaf` gets each leaf that meets `box`, in the order the library's queries and ray walks
// visit them. `stack` is the caller's, kept to spare the allocation.
template <class Leaf>
[[gnu::always_inline]] inline void ForEachLeafMeeting(const btDbvt& tree, const btDbvtVolume& box,
                                                      std::vector<const btDbvtNode*>& stack,
                                                      Leaf&& leaf) {
  if (!tree.m_root) return;
  stack.clear();
  stack.push_back(tree.m_root);
  do {
    const btDbvtNode* n = stack.back();
    stack.pop_back();
    if (!Intersect(n->volume, box)) continue;
    if (n->isinternal()) {
      stack.push_back(n->childs[0]);
      stack.push_back(n->childs[1]);
    } else {
      leaf(n);
    }
  } while (!stack.empty());
}

// Whether two vectors, matrices or transforms hold the same bits in x, y and z (the fourth,
// padding lane is never compared): what a kept result is checked against.
inline bool SameBits(const btVector3& a, const btVector3& b) {
  return std::memcmp(&a[0], &b[0], 3 * sizeof(btScalar)) == 0;
}
#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION)
namespace detail {
inline __m128i SameLanes(const btVector3& a, const btVector3& b) {
  return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&a[0])),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b[0])));
}
inline bool XyzSet(__m128i lanes) { return (_mm_movemask_epi8(lanes) & 0xfff) == 0xfff; }
}  // namespace detail
inline bool SameBits(const btMatrix3x3& a, const btMatrix3x3& b) {
  using detail::SameLanes;
  return detail::XyzSet(_mm_and_si128(_mm_and_si128(SameLanes(a[0], b[0]), SameLanes(a[1], b[1])),
                                      SameLanes(a[2], b[2])));
}
inline bool SameBits(const btTransform& a, const btTransform& b) {
  using detail::SameLanes;
  const btMatrix3x3 &ra = a.getBasis(), &rb = b.getBasis();
  return detail::XyzSet(_mm_and_si128(
      _mm_and_si128(SameLanes(ra[0], rb[0]), SameLanes(ra[1], rb[1])),
      _mm_and_si128(SameLanes(ra[2], rb[2]), SameLanes(a.getOrigin(), b.getOrigin()))));
}
#else
inline bool SameBits(const btMatrix3x3& a, const btMatrix3x3& b) {
  return SameBits(a[0], b[0]) && SameBits(a[1], b[1]) && SameBits(a[2], b[2]);
}
inline bool SameBits(const btTransform& a, const btTransform& b) {
  return SameBits(a.getBasis(), b.getBasis()) && SameBits(a.getOrigin(), b.getOrigin());
}
#endif

// A body's compound shape, whose bounds the world takes itself for a kinematic body: the same
// sums as the shape's own getAabb, with their half size kept while the basis (and the children's
// local bounds) stand, since a car gliding along its lane mostly keeps its heading.
class BodyShape final : public btCompoundShape {
 public:
  BodyShape();
  // What getAabb gives.
  void Bounds(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax);
  static BodyShape* Of(btCollisionShape* shape);
  // What getAabb gives for a pose of the basis last bounded, its children and margin as they
  // were then: the same sums around the new origin.
  void BoundsAt(const btVector3& origin, btVector3& aabbMin, btVector3& aabbMax) const {
    const btVector3 center = turnedCenter_ + origin;
    aabbMin = center - extent_;
    aabbMax = center + extent_;
  }

 private:
  friend class MovingOnlyWorld;
  [[gnu::always_inline]] inline void BoundsInline(const btTransform& t, btVector3& aabbMin,
                                                  btVector3& aabbMax);
  btMatrix3x3 basis_;
  btVector3 localMin_, localMax_;
  btScalar margin_ = -1;
  bool kept_ = false;
  btVector3 center_, extent_;  // local centre; half size for basis_
  btVector3 turnedCenter_;     // center_ turned by basis_
};

class MovingOnlyBroadphase;

class MovingOnlyWorld final : public btDiscreteDynamicsWorld {
 public:
  MovingOnlyWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config);

  void addCollisionObject(btCollisionObject* obj, int group, int mask) override;
  void removeCollisionObject(btCollisionObject* obj) override;
  void removeRigidBody(btRigidBody* body) override;
  void updateAabbs() override;
  void saveKinematicState(btScalar timeStep) override;

  // Bounds of an object moved before the step. A kinematic body's stay as they are until the
  // step (Bullet moves only dynamic bodies in between), so the step's own pass skips it: the
  // same bounds again would change nothing but its place in a list of the same stage.
  void UpdateBounds(btCollisionObject* obj);
  // The same for a kinematic body whose shape was last bounded at its present basis.
  inline void GlideBounds(btCollisionObject* obj, const BodyShape& shape);

  // The objects that can move, in world array order.
  const std::vector<btCollisionObject*>& movers();

  // A kinematic body's velocity, which Bullet works out from its last move, matters only where
  // it can touch a dynamic body, so one far from all of them has it worked out when asked. It
  // stands at rest between its moves (its pose set whole each time), so the answer is the same.
  static void SettleVelocity(btRigidBody& body, btScalar timeStep);
  // Velocity set by hand: nothing is left to work out.
  static void VelocitySet(btRigidBody& body);

 private:
  void Forget(btCollisionObject* obj);
  void KinematicBounds(btCollisionObject* obj, btVector3 mn, btVector3 mx);
  // Bounds widened by the contact threshold to the broadphase, as Bullet's pass gives them.
  void GiveBounds(btCollisionObject* obj, const btVector3& mn, const btVector3& mx);
  bool BoundsFresh(const btCollisionObject& obj) const;
  bool FarFromDynamics(const btRigidBody& body) const;
  MovingOnlyBroadphase* moving_;  // the broadphase, when it is ours: called without a look-up
  std::vector<btCollisionObject*> movers_;
  std::vector<btVector3> reach_;  // bounds of the dynamic bodies, widened, min and max in turn
  bool reachAll_ = false;         // too many dynamic bodies to look at one by one
  bool moversSorted_ = true;
  int boundsPass_ = 0;  // counts the step's bounds passes; kinematic bodies note theirs
};

// Bullet's broadphase, minus the walk of a kinematic body's new bounds over the resting set.
//
// Every time a proxy leaves its padded bounds Bullet looks for new pairs in both of its trees,
// the resting one holding all the scenery. A kinematic body pairs with nothing static, so while
// only static or kinematic proxies rest (no sleeping dynamic body), its walk over the resting
// tree can find nothing and is skipped. The pairs found are the same, in the same order.
class MovingOnlyBroadphase final : public btDbvtBroadphase {
 public:
  // A proxy whose new bounds stay inside its padded leaf only changes lists: done here, by the
  // same steps as the library's (off: always the library's, for tests).
  void SetShortPath(bool on) { shortPath_ = on; }

  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  // setAabb's short path: true (and done) if the new bounds stay inside the proxy's leaf.
  bool StayInLeaf(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (!shortPath_ || proxy->stage == STAGECOUNT ||
        !proxy->leaf->volume.Contain(btDbvtVolume::FromMM(aabbMin, aabbMax)))
      return false;
    // The tree stays, the proxy joins the current stage (at the head of its list).
    ++m_updates_call;
    btDbvtProxy*& was = m_stageRoots[proxy->stage];
    if (proxy->links[0])
      proxy->links[0]->links[1] = proxy->links[1];
    else
      was = proxy->links[1];
    if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    proxy->stage = m_stageCurrent;
    btDbvtProxy*& now = m_stageRoots[m_stageCurrent];
    proxy->links[0] = nullptr;
    proxy->links[1] = now;
    if (now) now->links[0] = proxy;
    now = proxy;
    return true;
  }
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  // Changes whenever a proxy joins or leaves the resting set (m_sets[1]), to a value no
  // broadphase had before (0 until the first change): while it stands, that set holds the same
  // leaves with the same bounds.
  uint64_t restingVersion() const { return restingVersion_; }

  // Rebuilds the resting set whole.
  void RebuildResting();
  // Changes whenever the resting set may have changed (a leaf in or out, the tree tidied): while
  // it stands, a query of that set finds the same leaves in the same order.
  uint64_t restingEdits() const { return restingEdits_; }

 private:
  void RestingChanged();
  uint64_t restingVersion_ = 0;
  int restingDynamic_ = 0;  // proxies of other groups than static in the resting set
  uint64_t restingEdits_ = 0;
  bool shortPath_ = true;
};

inline void MovingOnlyWorld::GlideBounds(btCollisionObject* obj, const BodyShape& shape) {
  // Bullet's bounds pass for a kinematic body: the shape's bounds, widened by the contact
  // threshold, given to the broadphase unless absurdly large.
  btVector3 mn, mx;
  shape.BoundsAt(obj->getWorldTransform().getOrigin(), mn, mx);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                            gContactBreakingThreshold);
  mn -= threshold;
  mx += threshold;
  if (moving_ && (mx - mn).length2() < btScalar(1e12) &&
      moving_->StayInLeaf(obj->getBroadphaseHandle(), mn, mx)) {
    obj->setUserIndex2(boundsPass_);
    obj->setUserIndex3(obj->getUpdateRevisionInternal());
    return;
  }
  GiveBounds(obj, mn, mx);
}

}  // namespace bl::rt
