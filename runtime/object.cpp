// Transforms, objects and components: the parts that live on the objects themselves. The
// lifecycle bookkeeping is the runtime's (runtime.cpp, sequence_runner.cpp).
#include <cmath>
#include <cstring>

#include "platform/sequence.h"
#include "runtime/runtime.h"
#include "runtime/runtime_access.h"

namespace bl {

namespace {

// One counter serves all transforms, so stamps of different objects can be compared: the larger
// one is the later change.
uint64_t g_transformStamp = 0;

// A divisor within 1e-12 of zero gives 0 instead of infinity or NaN, so a flattened axis stays
// finite: 6 / 2 is 3, 6 / 0 is 0.
float SafeDiv(float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; }

Vec3 SafeDiv(Vec3 a, Vec3 b) { return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)}; }

const Transform* ParentTransform(const Transform& t) {
  GameObject* p = t.gameObject().parent();
  return p ? &p->transform() : nullptr;
}

// Looks at the bits because -0.0f == 0.0f is true, so a plain comparison could not tell them
// apart.
bool NegativeZero(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == 0x80000000u;
}

// Bit for bit +0 and exactly 1: a point through such a transform comes out as the full product
// makes it (the product ends by adding the +0 offset).
bool Plain(Vec3 p, Quat q, Vec3 s) {
  const Vec3 zero{};
  const Vec3 one{1, 1, 1};
  return std::memcmp(&p, &zero, sizeof p) == 0 && std::memcmp(&s, &one, sizeof s) == 0 &&
         q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1;
}

// Whether InverseTransformPoint through `t` and its ancestors gives `p` back as it is: each
// plain transform passes on a point with no -0 in it unchanged (most objects move under groups
// at the origin, so most moves need no full product).
bool PassesThrough(const Transform* t, Vec3 p) {
  uint32_t x, y, z;
  std::memcpy(&x, &p.x, sizeof x);
  std::memcpy(&y, &p.y, sizeof y);
  std::memcpy(&z, &p.z, sizeof z);
  if ((x == 0x80000000u) | (y == 0x80000000u) | (z == 0x80000000u)) return false;
  for (; t; t = ParentTransform(*t))
    if (!t->plain()) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------- Transform

void Transform::touched() {
  // Code that changes a local value or the parent must come through here: the new stamp is how
  // others notice the move, and the cached plain_ answer may no longer hold.
  stamp_ = ++g_transformStamp;
  plain_ = kUnknown;
  // Reports only when a watched collider sits on this object or below it. moveNoted_ limits that
  // to one report until the physics sync clears the flag.
  if (watchers_ && !moveNoted_ && owner_) {
    if (auto* rt = RuntimeAccess::RuntimeOf(*owner_)) {
      moveNoted_ = true;
      RuntimeAccess::WatchedMoved(*rt, *owner_);
    }
  }
}

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  touched();
}

void Transform::SetLocalRotation(Quat q) {
  localRotation_ = q.Normalized();
  touched();
}

void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  touched();
}

bool Transform::Classify() const {
  plain_ = Plain(localPosition_, localRotation_, localScale_) ? kPlain : kNotPlain;
  return plain_ == kPlain;
}

// Scales, rotates, then offsets, and hands the result up the parent chain. With scale 2, offset
// (1,0,0) and no rotation, (3,0,0) becomes (7,0,0).
Vec3 Transform::TransformPoint(Vec3 local) const {
  // Adding a zero vector turns -0 into +0, which keeps the shortcut bit-identical to the full
  // product.
  Vec3 p = plain() ? local + Vec3{} : localRotation_ * Scale(localScale_, local) + localPosition_;
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  return parent ? parent->TransformPoint(p) : p;
}

// Undoes the outermost ancestor first and this transform last, the reverse of TransformPoint. With
// scale 2 and offset (1,0,0), (7,0,0) returns to (3,0,0); an axis with zero scale comes back as 0.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  Vec3 p = parent ? parent->InverseTransformPoint(world) : world;
  // Only a -0 may come out of the full product as +0; anything else comes out as it went in.
  if (plain() && !NegativeZero(p.x) && !NegativeZero(p.y) && !NegativeZero(p.z)) return p;
  return SafeDiv(localRotation_.Inverse() * (p - localPosition_), localScale_);
}

Vec3 Transform::position() const {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  return parent ? parent->TransformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  return parent ? (parent->rotation() * localRotation_).Normalized() : localRotation_;
}

// Multiplies scales axis by axis and ignores rotation, so under a rotated parent with uneven scale
// it is only an approximation.
Vec3 Transform::lossyScale() const {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  return parent ? Scale(parent->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vec3 worldPosition) {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  localPosition_ = !parent || PassesThrough(parent, worldPosition)
                       ? worldPosition
                       : parent->InverseTransformPoint(worldPosition);
  touched();
}

void Transform::SetRotation(Quat worldRotation) {
  const Transform* parent = owner_ ? ParentTransform(*this) : nullptr;
  Quat q = worldRotation.Normalized();
  // World rotation is parent * local, so the parent's inverse goes on the left to recover the
  // local part.
  localRotation_ = parent ? (parent->rotation().Inverse() * q).Normalized() : q;
  touched();
}

void Transform::SetPositionAndRotation(Vec3 worldPosition, Quat worldRotation) {
  SetPosition(worldPosition);
  SetRotation(worldRotation);
}

void Transform::LookAt(Vec3 worldTarget, Vec3 worldUp) {
  Vec3 dir = worldTarget - position();
  if (dir.SqrMagnitude() < 1e-12f) return;  // no direction to face
  SetRotation(Quat::LookRotation(dir, worldUp));
}

void Transform::Rotate(Vec3 eulerDegrees) {
  // Multiplying on the right makes the turn happen about the object's own axes, not its parent's.
  localRotation_ = (localRotation_ * Quat::Euler(eulerDegrees)).Normalized();
  touched();
}

// Swings the offset from worldPoint and turns the object by the same rotation. Around the origin,
// 180 degrees about y takes (2,0,0) to (-2,0,0). A near-zero axis defines no rotation and changes
// nothing.
void Transform::RotateAround(Vec3 worldPoint, Vec3 worldAxis, float degrees) {
  if (worldAxis.SqrMagnitude() < 1e-12f) return;
  Quat q = Quat::AngleAxis(degrees, worldAxis);
  Vec3 pos = worldPoint + q * (position() - worldPoint);
  Quat rot = q * rotation();
  SetPosition(pos);
  SetRotation(rot);
}

// Takes the newest stamp on the way to the root, so moving a parent changes the answer for its
// descendants without touching them. Own stamp 5 under a parent stamped 9 gives 9.
uint64_t Transform::changeStamp() const {
  uint64_t s = stamp_;
  for (GameObject* p = owner_ ? owner_->parent() : nullptr; p; p = p->parent())
    s = std::max(s, p->transform().stamp_);
  return s;
}

// --------------------------------------------------------------------------------- GameObject

bool GameObject::WalkActive() const {
  bool active = true;
  // One inactive ancestor decides the answer, so the walk stops there. The result is stored with
  // the epoch it was computed in.
  for (const GameObject* o = this; o && active; o = o->parent_) active = o->activeSelf_;
  activeCached_ = active;
  activeSeen_ = activeEpoch_;
  return active;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Must be read before the flag changes: ActiveChanged needs the old hierarchy state, which may
  // not change at all when an ancestor is inactive.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  ActiveTreeChanged();
  if (auto* rt = RuntimeAccess::RuntimeOf(*this)) RuntimeAccess::ActiveChanged(*rt, *this, was);
}

GameObject* GameObject::child(size_t index) const {
  if (index < children_.size()) return children_[index];
  if (engine_)
    engine_->log().Error("child index " + std::to_string(index) + " is out of range for '" + name_ +
                         "' (" + std::to_string(children_.size()) + " children)");
  return nullptr;
}

void GameObject::SetParent(GameObject* newParent, bool keepWorld) {
  if (newParent == parent_) return;
  // A cycle would make every walk up the parents endless, so the new parent's ancestors are
  // searched for this object before anything is changed.
  for (GameObject* p = newParent; p; p = p->parent_) {
    if (p == this) {
      if (engine_)
        engine_->log().Error("cannot parent '" + name_ + "' under itself or its own child '" +
                             newParent->name_ + "'");
      return;
    }
  }
  // World values are computed through the parent chain, so they have to be taken before the link
  // changes.
  Vec3 worldPos = transform_.position();
  Quat worldRot = transform_.rotation();
  Vec3 worldScale = transform_.lossyScale();
  bool was = activeInHierarchy();
  auto* rt = RuntimeAccess::RuntimeOf(*this);
  if (rt)
    RuntimeAccess::MoveInTree(*rt, *this, newParent);
  else
    parent_ = newParent;
  ActiveTreeChanged();
  if (keepWorld) {
    transform_.SetPosition(worldPos);
    transform_.SetRotation(worldRot);
    // Divides out the new parent's scale: world scale 6 under a parent of 2 gives local 3. An axis
    // the parent flattens to zero gets 0, so its world scale cannot be kept.
    transform_.localScale_ =
        newParent ? SafeDiv(worldScale, newParent->transform_.lossyScale()) : worldScale;
  }
  // Needed even without keepWorld, since a new parent moves the object in the world. It also
  // covers the direct write to localScale_.
  transform_.touched();
  if (rt) RuntimeAccess::ParentChanged(*rt, *this, was);
}

// Checks all direct children before descending, so a direct child wins over a deeper match under
// an earlier sibling. Below that, the search goes branch by branch. The object itself is not
// considered.
GameObject* GameObject::FindChild(std::string_view name) const {
  for (GameObject* c : children_)
    if (c->name_ == name) return c;
  for (GameObject* c : children_)
    if (GameObject* found = c->FindChild(name)) return found;
  return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c, ComponentHooks hooks) {
  // The reference outlives the move below, because moving the unique_ptr leaves the component
  // where it is. Owner and hooks are set before the runtime hears of it.
  Component& comp = *c;
  comp.owner_ = this;
  comp.hooks_ = hooks;
  components_.push_back(std::move(c));
  ++componentsVersion_;
  if (auto* rt = RuntimeAccess::RuntimeOf(*this)) RuntimeAccess::ComponentAttached(*rt, comp);
}

// Destroys components in reverse order of attachment, while the object's other members still
// exist.
GameObject::~GameObject() {
  // Components go first (they may look at their object while they die).
  while (!components_.empty()) components_.pop_back();
}

// ---------------------------------------------------------------------------------- Component

Component::~Component() {
  // The cast gives delete the real type, so ComponentState's destructor runs; a component without
  // state holds null, which delete accepts.
  delete static_cast<rt::ComponentState*>(runtimeData_);
  runtimeData_ = nullptr;
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (auto* rt = RuntimeAccess::RuntimeOf(*this)) RuntimeAccess::EnabledChanged(*rt, *this);
}

bool Component::StartSequence(std::string_view name, Sequence seq) {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    return RuntimeAccess::StartSequence(*rt, *this, name, std::move(seq));
  return false;  // not attached to an object: the sequence is dropped unrun
}

void Component::StopSequences(std::string_view name) {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    RuntimeAccess::StopSequences(*rt, *this, name, false);
}

void Component::StopAllSequences() {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    RuntimeAccess::StopSequences(*rt, *this, {}, true);
}

int Component::RunningSequenceCount(std::string_view name) const {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    return RuntimeAccess::RunningSequenceCount(*rt, *this, name);
  return 0;
}

// With no runtime to schedule it, fn is dropped without being called.
void Component::Invoke(std::string_view name, double seconds, DelayedFn fn) {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    RuntimeAccess::Invoke(*rt, *this, name, seconds, std::move(fn));
}

int Component::PendingInvokeCount(std::string_view name) const {
  if (auto* rt = RuntimeAccess::RuntimeOf(*this))
    return RuntimeAccess::PendingInvokeCount(*rt, *this, name);
  return 0;
}

// ------------------------------------------------------------------------------------ Destroy

void Destroy(GameObject* obj) {
  // Only asks the runtime to destroy the object; nothing is deleted here, and without a runtime
  // the call has no effect.
  if (!obj) return;
  if (auto* rt = RuntimeAccess::RuntimeOf(*obj)) RuntimeAccess::RequestDestroy(*rt, *obj);
}

void Destroy(Component* c) {
  if (!c) return;
  if (auto* rt = RuntimeAccess::RuntimeOf(*c)) RuntimeAccess::RequestDestroy(*rt, *c);
}

}  // namespace bl
