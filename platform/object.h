#pragma once
// Engine objects, components, transforms and handles.
//
// Lifecycle of a component (the runtime calls these; each hook says what it may rely on):
//   OnSetUp     once, when its object is first active (even if the component is switched
//               off); parents first. In a freshly loaded scene every object and component of
//               the scene exists, and every set-up runs before any start, ordered by
//               SetUpOrder() (lower first), then by creation order. A component added at run
//               time to an active object is set up (and enabled) inside AddComponent.
//   OnEnable    each time the component becomes live (own flag on, object active in hierarchy);
//               right after OnSetUp the first time.
//   OnDisable   each time it stops being live (children are disabled before parents).
//   OnStart     once, before its first update, at the start of the frame after it became live.
//   OnUpdate    every frame while live (only for types that override it).
//   OnLateUpdate every frame after all updates, sequences and delayed calls (opt-in likewise).
//   OnTriggerEntered  once per entry into a trigger, with the other collider; after the physics
//   step. OnGui       during the GUI pass (the desktop draws what it records). OnDestroyed when the
//   component is destroyed (end of frame, or its scene unloads), after
//               OnDisable, children first; only if it was set up. Not called when the engine
//               itself shuts down.
// Pointer hooks receive UI pointer events routed to the component's object.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/math.h"

namespace bl {

namespace rt {
class Runtime;
}

class Engine;
class GameObject;
class Component;
class Collider;
class Gui;
class Scene;
class Sequence;
struct PointerEvent;

// ---------------------------------------------------------------------------------------------
// Handles: index + generation into one table. A handle reads as empty once its target is gone.

class EngineObject;

class HandleTable {
 public:
  struct Slot {
    EngineObject* ptr = nullptr;
    uint32_t generation = 1;
  };
  static uint32_t Allocate(EngineObject* obj, uint32_t& generationOut);
  static void Release(uint32_t index);
  // How many slots were ever released: unchanged, every handle that resolved still does.
  static uint64_t releases() { return releases_; }
  static EngineObject* Resolve(uint32_t index, uint32_t generation) {
    // Slot 0 stays empty, so a default handle needs no test of its own.
    if (index >= size_) return nullptr;
    const Slot& slot = data_[index];
    return slot.generation == generation ? slot.ptr : nullptr;
  }

 private:
  static std::vector<Slot>& slots();
  static std::vector<uint32_t>& freeList();
  // Made by the first Allocate and never destroyed (objects in statics may release their
  // handles during exit); a plain pointer so every handle read is a few inline loads.
  static inline std::vector<Slot>* table_ = nullptr;
  // The table's slots and their count, kept beside it so a read is two loads and a compare.
  static inline const Slot* data_ = nullptr;
  static inline size_t size_ = 0;
  static inline uint64_t releases_ = 0;
};

// Thrown (and caught and logged by the runtime at the callback boundary) when an empty handle
// is dereferenced. The callback that did it ends; the game goes on.
class EmptyRefError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class EngineObject {
 public:
  EngineObject();
  virtual ~EngineObject();
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  uint32_t handleIndex() const { return index_; }
  uint32_t handleGeneration() const { return generation_; }

 private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {  // NOLINT: implicit by design, fields are assigned from raw lookups
    if (p) {
      const EngineObject* eo = p;
      index_ = eo->handleIndex();
      generation_ = eo->handleGeneration();
    }
  }
  Ref(T& p) : Ref(&p) {}
  template <class U>
  requires std::is_base_of_v<T, U> Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const { return static_cast<T*>(HandleTable::Resolve(index_, generation_)); }
  explicit operator bool() const { return get() != nullptr; }
  bool valid() const { return get() != nullptr; }
  T* operator->() const { return &deref(); }
  T& operator*() const { return deref(); }
  bool operator==(const Ref& o) const { return index_ == o.index_ && generation_ == o.generation_; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }
  // Checked downcast: empty when the target is not a U.
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }
  void reset() { index_ = generation_ = 0; }

 private:
  T& deref() const {
    T* p = get();
    if (!p) throw EmptyRefError(std::string("dereferenced an empty handle to ") + typeid(T).name());
    return *p;
  }
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Transform: local pose relative to the parent; world values derived on demand.

class Transform {
 public:
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p);
  void SetLocalRotation(Quat q);
  void SetLocalScale(Vec3 s);

  Vec3 position() const;  // world
  Quat rotation() const;  // world
  Vec3 lossyScale() const;
  void SetPosition(Vec3 worldPosition);
  void SetRotation(Quat worldRotation);
  void SetPositionAndRotation(Vec3 worldPosition, Quat worldRotation);

  Vec3 forward() const { return rotation() * Vec3::Forward(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 up() const { return rotation() * Vec3::Up(); }
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  // Turns the object so its forward axis points at `worldTarget`, with `worldUp` as up.
  void LookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::Up());
  // Rotates by Euler degrees about the object's own axes.
  void Rotate(Vec3 eulerDegrees);
  // Rotates position and orientation about a world axis through a world point.
  void RotateAround(Vec3 worldPoint, Vec3 worldAxis, float degrees);

  // Increases whenever this transform or any ancestor's changes (physics uses it to notice
  // objects moved by game code).
  uint64_t changeStamp() const;
  // At the origin (bit for bit +0), unturned and unscaled: points pass through as they are.
  bool plain() const { return plain_ ? plain_ == kPlain : Classify(); }
  GameObject& gameObject() const { return *owner_; }

 private:
  friend class GameObject;
  friend class RuntimeAccess;
  void touched();
  GameObject* owner_ = nullptr;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  uint64_t stamp_ = 0;
  // Static colliders at or below this object: while there are any, a change is reported to the
  // runtime (once until it is read), so the physics never looks at scenery that stays put.
  uint32_t watchers_ = 0;
  bool moveNoted_ = false;
  // Worked out when first asked after a change: objects that move every frame are seldom
  // anyone's parent.
  static constexpr uint8_t kUnknown = 0, kPlain = 1, kNotPlain = 2;
  mutable uint8_t plain_ = kPlain;
  bool Classify() const;
};

// ---------------------------------------------------------------------------------------------

// Which per-frame hooks a component type overrides; computed once in AddComponent<T>.
struct ComponentHooks {
  bool update = false;
  bool lateUpdate = false;
  bool gui = false;
  bool drag = false;  // overrides any of OnBeginDrag / OnDrag / OnEndDrag (the UI routes drags)
};

namespace detail {
// One distinct address per component type (written never; not constant, so never merged).
template <class T>
inline char kComponentTag = 0;
}  // namespace detail

class GameObject final : public EngineObject {
 public:
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }

  // Own flag, and own flag with every ancestor's.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const {
    return activeSeen_ == activeEpoch_ ? activeCached_ : WalkActive();
  }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  GameObject* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  // Child by index; nullptr (and a log line) when out of range.
  GameObject* child(size_t index) const;
  const std::vector<GameObject*>& children() const { return children_; }
  // Reparents; with keepWorld the world pose is kept. nullptr moves it to the top level.
  void SetParent(GameObject* newParent, bool keepWorld = true);
  GameObject* FindChild(std::string_view name) const;  // direct or deeper, first by name

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    ComponentHooks hooks;
    hooks.update = !std::is_same_v<decltype(&T::OnUpdate), void (Component::*)()>;
    hooks.lateUpdate = !std::is_same_v<decltype(&T::OnLateUpdate), void (Component::*)()>;
    hooks.gui = !std::is_same_v<decltype(&T::OnGui), void (Component::*)(Gui&)>;
    using DragHook = void (Component::*)(const PointerEvent&);
    hooks.drag = !std::is_same_v<decltype(&T::OnBeginDrag), DragHook> ||
                 !std::is_same_v<decltype(&T::OnDrag), DragHook> ||
                 !std::is_same_v<decltype(&T::OnEndDrag), DragHook>;
    Attach(std::move(c), hooks);
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    // The last answer is kept (many callers ask the same object for the same type every frame,
    // and each miss is a dynamic_cast); any added or removed component voids it.
    const void* tag = &detail::kComponentTag<T>;
    if (lookupTag_ == tag && lookupVersion_ == componentsVersion_)
      return static_cast<T*>(lookupHit_);
    T* found = nullptr;
    for (const auto& c : components_)
      if ((found = dynamic_cast<T*>(c.get()))) break;
    lookupTag_ = tag;
    lookupVersion_ = componentsVersion_;
    lookupHit_ = const_cast<void*>(static_cast<const void*>(found));
    return found;
  }
  template <class T>
  T* GetComponentInChildren() const;  // self first, then depth-first through children
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* p = o->GetComponent<T>()) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Changes whenever a component is added or removed: caches of an object's components key on it.
  uint32_t componentsVersion() const { return componentsVersion_; }

  Engine& engine() const { return *engine_; }
  Scene& scene() const { return *scene_; }
  bool destroyRequested() const { return destroyRequested_; }

  ~GameObject() override;

 private:
  friend class RuntimeAccess;
  GameObject() = default;
  void Attach(std::unique_ptr<Component> c, ComponentHooks hooks);

  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  // activeInHierarchy as last walked, good until any object's flag or parent changes (rare in
  // a frame; asked for every component every frame).
  bool WalkActive() const;
  static void ActiveTreeChanged() { ++activeEpoch_; }
  static inline uint64_t activeEpoch_ = 1;
  mutable uint64_t activeSeen_ = 0;
  mutable bool activeCached_ = false;
  bool destroyRequested_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
  Engine* engine_ = nullptr;
  rt::Runtime* runtime_ = nullptr;  // the same engine, as its runtime sees itself
  Scene* scene_ = nullptr;
  uint32_t creationOrder_ = 0;
  uint32_t componentsVersion_ = 0;
  mutable uint32_t lookupVersion_ = 0;
  mutable const void* lookupTag_ = nullptr;
  mutable void* lookupHit_ = nullptr;
};

// Timed call scheduled with Component::Invoke.
using DelayedFn = std::function<void()>;

class Component : public EngineObject {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return owner_->transform(); }
  Engine& engine() const { return owner_->engine(); }
  const std::string& name() const { return owner_->name(); }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Own flag on and object active in hierarchy.
  bool isLive() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

  // Timed step sequences (see platform/sequence.h). The sequence runs on this component; its
  // first step runs at once. Returns false (and logs) when this object is not active.
  bool StartSequence(std::string_view name, Sequence seq);
  // Ends every run started on this component under `name`.
  void StopSequences(std::string_view name);
  void StopAllSequences();
  int RunningSequenceCount(std::string_view name) const;

  // Calls `fn` once after `seconds` of scaled time. Only destroying this component cancels it.
  void Invoke(std::string_view name, double seconds, DelayedFn fn);
  int PendingInvokeCount(std::string_view name) const;

  // Hooks (public so that tests and UI wiring can drive them directly).
  virtual void OnSetUp() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnTriggerEntered(Collider& /*other*/) {}
  virtual void OnGui(Gui& /*gui*/) {}
  virtual void OnDestroyed() {}
  virtual void OnPointerDown(const PointerEvent& /*e*/) {}
  virtual void OnPointerUp(const PointerEvent& /*e*/) {}
  virtual void OnPointerClick(const PointerEvent& /*e*/) {}
  virtual void OnBeginDrag(const PointerEvent& /*e*/) {}
  virtual void OnDrag(const PointerEvent& /*e*/) {}
  virtual void OnEndDrag(const PointerEvent& /*e*/) {}
  // Lower values are set up first within a freshly loaded scene.
  virtual int SetUpOrder() const { return 0; }
  // Whether this component receives pointer events (the UI routes them to the first
  // component up the hierarchy that accepts them).
  virtual bool AcceptsPointer() const { return false; }

  bool setUpDone() const { return setUpDone_; }
  bool startDone() const { return startDone_; }

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class RuntimeAccess;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool live_ = false;  // as last reported through OnEnable/OnDisable
  bool setUpDone_ = false;
  bool startDone_ = false;
  ComponentHooks hooks_;
  void* runtimeData_ = nullptr;  // owned by the runtime (task list, registrations)
};

template <class T>
T* GameObject::GetComponentInChildren() const {
  if (auto* p = GetComponent<T>()) return p;
  for (GameObject* c : children_)
    if (auto* p = c->GetComponentInChildren<T>()) return p;
  return nullptr;
}

// Marks an object for destruction at the end of the frame (with children and components).
void Destroy(GameObject* obj);
// Removes one component at the end of the frame.
void Destroy(Component* c);

}  // namespace bl
