/*
 * Connects objects and components to the runtime that drives them. A ComponentState hangs on a
 * component as an untyped pointer, and RuntimeAccess casts it back and reaches the other private
 * fields. Its setters write fields and do nothing more, so the caller must keep related fields in
 * step; the forwarders at its end are the ones that enter the runtime's own logic. Guarded wraps
 * calls into component code and turns what they throw into error reports.
 */
#pragma once
// Runtime internals: the private state of objects and components the runtime manages, and
// the scene class. Included by runtime/*.cpp only.
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"
#include "runtime/runtime.h"

namespace bl::rt {

// Per-component bookkeeping, hung on Component::runtimeData_.
struct ComponentState {
  uint64_t creationOrder = 0;
  int32_t listIndex[3] = {-1, -1, -1};  // position in the update / late update / GUI lists
  // Taken from a rising serial at the first sequence and kept while others follow. Once the task
  // list is empty it goes back to 0 only at the runner's turn in a pass, or at once when its tasks
  // are released, so a nonzero key can go with an empty list.
  uint64_t runnerKey = 0;               // join serial in the runner order; 0: not a runner
  bool inStartQueue = false;
  bool destroyQueued = false;
  // While set, StartSequence refuses and Invoke drops the call.
  bool destroying = false;
  bool destroyedCalled = false;
  // At zero, counting and dropping delayed calls skip the scan of the shared queue.
  int pendingInvokes = 0;
  // Slots are reused after a task ends, so an index held elsewhere needs the task's generation
  // beside it.
  std::vector<uint32_t> tasks;  // task slots, in start order

  ComponentState() = default;
  // A copy would claim the same task slots and runner key for a second component.
  ComponentState(const ComponentState&) = delete;
  ComponentState& operator=(const ComponentState&) = delete;
};

template <class F>
void Runtime::Guarded(Component* c, std::string_view hook, F&& f) {
  // A throw ends here and control returns to the caller, which can go on to clean up: EndAfterStep
  // rethrows a sequence's stored error through this and then frees the task.
  try {
    f();
  } catch (const EmptyRefError& e) {
    ReportError(c, hook, e.what());
  } catch (const std::exception& e) {
    ReportError(c, hook, e.what());
  } catch (...) {
    ReportError(c, hook, "unknown exception");
  }
}

class SceneImpl final : public Scene {
 public:
  SceneImpl(Runtime& runtime, std::string name) : runtime_(runtime), name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr) override;
  std::vector<GameObject*> rootObjects() const override;

  // Creation order; entries of destroyed objects are dropped after each destroy flush.
  struct Entry {
    GameObject* obj;
    // Tells whether the object still exists, which the raw pointer cannot.
    Ref<GameObject> ref;
  };
  std::vector<Entry> objects;
  std::vector<GameObject*> roots;  // top-level objects in order
  bool needsCompaction = false;
  void Compact();

 private:
  Runtime& runtime_;
  std::string name_;
};

}  // namespace bl::rt

namespace bl {

// The one door into the private parts of objects and components.
class RuntimeAccess {
 public:
  static GameObject* NewObject() { return new GameObject(); }
  static void DeleteObject(GameObject* o) { delete o; }
  static void SetRuntime(GameObject& o, rt::Runtime* r, Scene* s) {
    // Both fields take the same pointer and must change together.
    o.engine_ = r;
    o.runtime_ = r;
    o.scene_ = s;
  }
  static void SetScene(GameObject& o, Scene* s) { o.scene_ = s; }
  static void SetCreationOrder(GameObject& o, uint32_t n) { o.creationOrder_ = n; }
  static uint32_t CreationOrder(const GameObject& o) { return o.creationOrder_; }
  static std::vector<GameObject*>& Children(GameObject& o) { return o.children_; }
  static GameObject*& Parent(GameObject& o) { return o.parent_; }
  static void SetDestroyRequested(GameObject& o) { o.destroyRequested_ = true; }
  // Changing the list through Components() does not bump this counter.
  static void ComponentsChanged(GameObject& o) { ++o.componentsVersion_; }
  static std::vector<std::unique_ptr<Component>>& Components(GameObject& o) {
    return o.components_;
  }
  static rt::Runtime* RuntimeOf(const GameObject& o) { return o.runtime_; }
  static rt::Runtime* RuntimeOf(const Component& c) {
    // Null for a component that has no owner yet.
    return c.owner_ ? RuntimeOf(*c.owner_) : nullptr;
  }
  static GameObject* Owner(const Component& c) { return c.owner_; }
  static void SetOwner(Component& c, GameObject* o) { c.owner_ = o; }
  static rt::ComponentState* State(const Component& c) {
    // Valid because SetState accepts nothing but a ComponentState.
    return static_cast<rt::ComponentState*>(c.runtimeData_);
  }
  static void SetState(Component& c, rt::ComponentState* s) { c.runtimeData_ = s; }
  static const ComponentHooks& Hooks(const Component& c) { return c.hooks_; }
  static void SetHooks(Component& c, ComponentHooks h) { c.hooks_ = h; }
  static bool& Live(Component& c) { return c.live_; }
  static bool& SetUpDone(Component& c) { return c.setUpDone_; }
  static bool& StartDone(Component& c) { return c.startDone_; }
  static bool Enabled(const Component& c) { return c.enabled_; }
  // Writes the flag alone; the runtime hears of the change through EnabledChanged.
  static void SetEnabledFlag(Component& c, bool on) { c.enabled_ = on; }
  static void Touch(Transform& t) { t.touched(); }
  static uint64_t Stamp(const Transform& t) { return t.stamp_; }
  // The simulation record of a body, collider or vehicle (null while it has none).
  template <class C>
  static void* Backend(const C& c) {
    return c.backend_;
  }
  template <class C>
  static void SetBackend(C& c, void* record) {
    c.backend_ = record;
  }
  static uint32_t& Watchers(Transform& t) { return t.watchers_; }
  static void ClearMoveNoted(Transform& t) { t.moveNoted_ = false; }
  // Appends without looking for duplicates, so two calls for one object leave two entries.
  static void WatchedMoved(rt::Runtime& r, GameObject& o) { r.watchedMoves_.emplace_back(&o); }

  // Object and component events, forwarded to the runtime.
  static void MoveInTree(rt::Runtime& r, GameObject& o, GameObject* newParent) {
    r.MoveInTree(o, newParent);
  }
  static void ParentChanged(rt::Runtime& r, GameObject& o, bool was) { r.OnParentChanged(o, was); }
  static void ActiveChanged(rt::Runtime& r, GameObject& o, bool was) { r.OnActiveChanged(o, was); }
  static void ComponentAttached(rt::Runtime& r, Component& c) { r.OnComponentAttached(c); }
  static void EnabledChanged(rt::Runtime& r, Component& c) { r.OnComponentEnabledChanged(c); }
  static bool StartSequence(rt::Runtime& r, Component& c, std::string_view n, Sequence s) {
    // The first step runs before this returns, so true can mean a sequence that has already ended.
    return r.StartSequence(c, n, std::move(s));
  }
  static void StopSequences(rt::Runtime& r, Component& c, std::string_view n, bool all) {
    // A sequence that stops itself is only marked dead and is freed once it suspends; with `all`
    // set the name is ignored.
    r.StopSequences(c, n, all);
  }
  static int RunningSequenceCount(rt::Runtime& r, const Component& c, std::string_view n) {
    return r.RunningSequenceCount(c, n);
  }
  static void Invoke(rt::Runtime& r, Component& c, std::string_view n, double s, DelayedFn fn) {
    // A negative or NaN delay counts as 0: at time 10, -2 gives a call due at 10. Calls due at the
    // same time run in the order they were made.
    r.Invoke(c, n, s, std::move(fn));
  }
  static int PendingInvokeCount(rt::Runtime& r, const Component& c, std::string_view n) {
    return r.PendingInvokeCount(c, n);
  }
  static void RequestDestroy(rt::Runtime& r, GameObject& o) { r.RequestDestroy(o); }
  static void RequestDestroy(rt::Runtime& r, Component& c) { r.RequestDestroy(c); }
  static void SetTransformOwner(Transform& t, GameObject* o) { t.owner_ = o; }
};

}  // namespace bl
