// Frame loop, object lifecycle, destruction and scenes.
#include "runtime/runtime.h"

#include <algorithm>
#include <utility>

#include "runtime/memory_store.h"
#include "runtime/os_services.h"
#include "runtime/runtime_access.h"

namespace bl::rt {

namespace {

using RA = bl::RuntimeAccess;

// Takes out the first match and keeps the others in order; a value that is not there changes
// nothing. The order matters for roots and child lists, since the tree walks visit them as they
// stand.
template <class V, class T>
void EraseFirst(V& v, const T& value) {
  auto it = std::find(v.begin(), v.end(), value);
  if (it != v.end()) v.erase(it);
}

}  // namespace

// ------------------------------------------------------------------------------ scene manager

class Runtime::SceneManagerImpl final : public SceneManager {
 public:
  explicit SceneManagerImpl(Runtime& rt) : rt_(rt) {}
  // Both overloads just queue the request. The scene changes when ApplyPendingLoads next runs, at
  // the start of a frame or through LoadSceneNow, so the caller's own scene is still there when
  // this returns.
  void LoadScene(std::string_view name, LoadMode mode) override { rt_.RequestLoad(name, mode); }
  void LoadScene(int buildIndex) override { rt_.RequestLoad(buildIndex); }
  int buildIndexOf(std::string_view name) const override {
    for (size_t i = 0; i < rt_.buildOrder_.size(); ++i)
      if (rt_.buildOrder_[i] == name) return static_cast<int>(i);
    return -1;
  }
  std::vector<std::string> loadedSceneNames() const override {
    std::vector<std::string> names;
    for (const auto& s : rt_.scenes_) names.push_back(s->name());
    return names;
  }
  bool loadPending() const override { return !rt_.pendingLoads_.empty(); }

 private:
  Runtime& rt_;
};

GameObject& SceneImpl::CreateObject(std::string name, GameObject* parent) {
  return runtime_.NewObject(*this, std::move(name), parent);
}

std::vector<GameObject*> SceneImpl::rootObjects() const { return roots; }

// DeleteTree sets needsCompaction instead of erasing entries one by one, so between a delete and
// this call the list holds entries whose ref is invalid. Code that walks objects has to check the
// ref first.
void SceneImpl::Compact() {
  if (!needsCompaction) return;
  std::erase_if(objects, [](const Entry& e) { return !e.ref.valid(); });
  needsCompaction = false;
}

// ---------------------------------------------------------------------------- construction

Runtime::Runtime(RuntimeConfig config)
    : store_(std::move(config.store)), os_(std::move(config.os)) {
  if (!store_) store_ = std::make_unique<MemoryStore>();
  // Stays null when the store does not implement StoreSync; the wait before loads and the
  // end-of-frame call are then skipped. The cast has to follow the fallback above, or it would
  // look at a null store.
  storeSync_ = dynamic_cast<StoreSync*>(store_.get());
  // Made in the body and not in the initializer list because log_ is declared after os_ and is
  // constructed later.
  if (!os_) os_ = std::make_unique<RecordingOsServices>(log_);
  SetFixedFrameSeconds(config.fixedFrameSeconds);
  sceneManager_ = std::make_unique<SceneManagerImpl>(*this);
  physics_ = CreatePhysicsWorld(*this);
}

Runtime::~Runtime() {
  // Makes RequestLoad return at once, so nothing that runs during the teardown can queue another
  // scene.
  shuttingDown_ = true;
  pendingLoads_.clear();
  // Quietly: no hooks run while the engine itself goes away (a test's locals that components
  // point at may already be gone).
  while (!scenes_.empty()) UnloadScene(*scenes_.front(), false);
  invokes_.clear();
  // Destroying a suspended coroutine runs the destructors of its locals. A task marked running is
  // inside resume(), and a coroutine that is not suspended must not be destroyed.
  for (Task& t : tasks_)  // runners released under a running step leave theirs behind
    if (t.handle && !t.running) t.handle.destroy();
  physics_.reset();
}

SceneManager& Runtime::scenes() { return *sceneManager_; }

void Runtime::ReplacePhysicsWorld(std::unique_ptr<PhysicsWorld> world) {
  if (!world || inFrame_) {
    log_.Error("ReplacePhysicsWorld needs a world and must be called between frames");
    return;
  }
  physics_ = std::move(world);
}

void Runtime::SetFixedFrameSeconds(double s) {
  // Written as !(s > 0) so that NaN is refused along with zero and negatives; exactly 1 is
  // accepted. A refused value leaves the earlier one in force, which for a bad config is the
  // default 1/60.
  if (!(s > 0) || s > 1) {
    log_.Error("fixed frame time must be in (0, 1] s; keeping " +
               std::to_string(fixedFrameSeconds_));
    return;
  }
  fixedFrameSeconds_ = s;
}

void Runtime::ReportError(Component* c, std::string_view hook, const char* what) {
  GameObject* o = c ? RA::Owner(*c) : nullptr;
  log_.Error(std::string(hook) + " of '" + (o ? o->name() : std::string("?")) + "': " + what);
}

ComponentState& Runtime::StateOf(const Component& c) const { return *RA::State(c); }

// ---------------------------------------------------------------------------------- frame

void Runtime::RunFrame(double realDt) {
  // A nested frame would swap and clear the scratch lists the outer one is still walking, so a
  // hook that calls RunFrame gets an error line and no frame.
  if (inFrame_) {
    log_.Error("RunFrame called from inside a frame; ignored");
    return;
  }
  // The negated test turns NaN as well as negative times into 0. Such a frame still goes through
  // its phases and counts in frameIndex_.
  if (!(realDt >= 0)) realDt = 0;
  inFrame_ = true;
  ++frameIndex_;
  // Comes before the loads, the first phase that runs game code, so that waits already held can be
  // told from those begun during this frame.
  BeginSequenceFrame();
  phase_ = FramePhase::Loads;
  ApplyPendingLoads();
  phase_ = FramePhase::Starts;
  RunStarts();
  phase_ = FramePhase::PlayerControls;
  playerControls_.Run();
  time_.AdvanceFrame(realDt);
  triggerEntries_.clear();
  phase_ = FramePhase::Physics;
  // Physics gets scaled time: 1/60 s at time scale 0.5 advances it by 1/120 s, and at scale 0 by
  // nothing. It fills triggerEntries_, which was cleared just above so that last frame's entries
  // are not dispatched again.
  physics_->Advance(realDt * static_cast<double>(time_.timeScale()), triggerEntries_);
  time_.stepFraction_ = physics_->stepFraction();
  phase_ = FramePhase::Triggers;
  DispatchTriggers();
  phase_ = FramePhase::Updates;
  RunUpdates();
  phase_ = FramePhase::Sequences;
  ResumeSequences(false);
  phase_ = FramePhase::DelayedCalls;
  RunDelayedCalls();
  phase_ = FramePhase::LateUpdates;
  RunLateUpdates();
  phase_ = FramePhase::Gui;
  RunGui();
  phase_ = FramePhase::EndOfFrame;
  ResumeSequences(true);
  phase_ = FramePhase::Destroys;
  // Runs after the last phase that calls into components, so an object whose destruction was
  // requested in an update still exists for the late updates and GUI of the same frame.
  FlushDestroys();
  input_.EndFrame();
  if (storeSync_) storeSync_->EndFrame();
  phase_ = FramePhase::Between;
  inFrame_ = false;
}

void Runtime::RunStarts() {
  // The swap leaves startQueue_ empty for components that go live during these starts; they wait
  // for the next frame instead of growing the list being walked.
  startScratch_.swap(startQueue_);
  for (size_t i = 0; i < startScratch_.size(); ++i) {
    Component* c = startScratch_[i].get();
    if (!c) continue;
    StateOf(*c).inStartQueue = false;
    // A component that is no longer live is dropped with its start still owed. Its inStartQueue
    // flag was cleared above, so MakeLive can queue it again later.
    if (RA::StartDone(*c) || !RA::Live(*c)) continue;
    // Set before the hook, so an OnStart that throws, or that switches its component off and on,
    // is not run a second time.
    RA::StartDone(*c) = true;
    Guarded(c, "OnStart", [c] { c->OnStart(); });
  }
  startScratch_.clear();
}

// Hooks may add or remove components during the pass. Additions land past n and wait for the next
// frame; removals leave a null in their slot, so indices stay put. The listIterating_ count holds
// CompactList off until the walk is over.
void Runtime::RunUpdates() {
  auto& list = lists_[kUpdateList];
  CompactList(kUpdateList);
  ++listIterating_[kUpdateList];
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!c || !RA::StartDone(*c)) continue;
    Guarded(c, "OnUpdate", [c] { c->OnUpdate(); });
  }
  --listIterating_[kUpdateList];
  CompactList(kUpdateList);
}

void Runtime::RunLateUpdates() {
  auto& list = lists_[kLateList];
  CompactList(kLateList);
  ++listIterating_[kLateList];
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // A component made live by this frame's updates is already in the list when n is read, but its
    // OnStart has not run. The StartDone test holds it back until the next frame's starts.
    if (!c || !RA::StartDone(*c)) continue;
    Guarded(c, "OnLateUpdate", [c] { c->OnLateUpdate(); });
  }
  --listIterating_[kLateList];
  CompactList(kLateList);
}

void Runtime::RunGui() {
  if (!guiEnabled) return;
  gui_.BeginPass(graphics_.screenWidth, graphics_.screenHeight);
  auto& list = lists_[kGuiList];
  CompactList(kGuiList);
  ++listIterating_[kGuiList];
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!c || !RA::StartDone(*c)) continue;
    Guarded(c, "OnGui", [this, c] { c->OnGui(gui_); });
  }
  --listIterating_[kGuiList];
  CompactList(kGuiList);
}

// ------------------------------------------------------------------------- per-frame lists

void Runtime::Register(Component& c) {
  const ComponentHooks& hooks = RA::Hooks(c);
  const bool wants[kListCount] = {hooks.update, hooks.lateUpdate, hooks.gui};
  ComponentState& st = StateOf(c);
  for (int k = 0; k < kListCount; ++k) {
    if (!wants[k] || st.listIndex[k] >= 0) continue;
    st.listIndex[k] = static_cast<int32_t>(lists_[k].size());
    lists_[k].push_back(&c);
  }
}

// Writes null into the slot instead of erasing it, which keeps the recorded indices of the other
// components right and is allowed while the list is being walked. The dirty flag makes a later
// CompactList close the gap.
void Runtime::Unregister(Component& c) {
  ComponentState& st = StateOf(c);
  for (int k = 0; k < kListCount; ++k) {
    if (st.listIndex[k] < 0) continue;
    lists_[k][static_cast<size_t>(st.listIndex[k])] = nullptr;
    st.listIndex[k] = -1;
    listDirty_[k] = true;
  }
}

// Closes gaps in place and keeps the order: [A, null, B] becomes [A, B], and B's listIndex goes
// from 2 to 1. That index has to follow the move, or Unregister would later null another
// component's slot. Does nothing while the list is being walked.
void Runtime::CompactList(ListKind kind) {
  if (!listDirty_[kind] || listIterating_[kind] > 0) return;
  auto& list = lists_[kind];
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (!c) continue;
    StateOf(*c).listIndex[kind] = static_cast<int32_t>(out);
    list[out++] = c;
  }
  list.resize(out);
  listDirty_[kind] = false;
}

size_t Runtime::updateListSize() const {
  size_t n = 0;
  for (Component* c : lists_[kUpdateList]) n += c != nullptr;
  return n;
}

// ------------------------------------------------------------------------------- lifecycle

GameObject& Runtime::NewObject(SceneImpl& scene, std::string name, GameObject* parent) {
  GameObject* o = RA::NewObject();
  // With a parent given, the parent's scene wins over the one passed in, which keeps a child in
  // the same scene as its parent.
  SceneImpl& target = parent ? static_cast<SceneImpl&>(parent->scene()) : scene;
  RA::SetRuntime(*o, this, &target);
  RA::SetTransformOwner(o->transform(), o);
  RA::SetCreationOrder(*o, static_cast<uint32_t>(nextCreationOrder_++));
  o->SetName(std::move(name));
  target.objects.push_back({o, Ref<GameObject>(o)});
  if (parent) {
    RA::Parent(*o) = parent;
    RA::Children(*parent).push_back(o);
  } else {
    target.roots.push_back(o);
  }
  RA::Touch(o->transform());
  return *o;
}

// True while a builder is filling this object's scene. Set-ups and enables are then held back
// until SetUpScene can run them in order over the finished scene; objects in other loaded scenes
// are not affected.
bool Runtime::Deferred(const GameObject& obj) const {
  return buildingScene_ && &obj.scene() == buildingScene_;
}

// Allocates the state that ReleaseComponentState later deletes; the owner must already be set on
// the component. On an inactive object, set-up waits for Activate.
void Runtime::OnComponentAttached(Component& c) {
  auto* st = new ComponentState();
  st->creationOrder = nextCreationOrder_++;
  RA::SetState(c, st);
  GameObject& o = *RA::Owner(c);
  if (!Deferred(o) && o.activeInHierarchy()) RefreshComponent(c);
}

void Runtime::OnComponentEnabledChanged(Component& c) {
  GameObject& o = *RA::Owner(c);
  if (Deferred(o) || !o.activeInHierarchy()) return;
  RefreshComponent(c);
}

void Runtime::OnActiveChanged(GameObject& obj, bool was) {
  if (Deferred(obj)) return;
  // The caller passes the state from before the change. Switching a child on under an inactive
  // parent gives false both times, so no hook runs until the parent is activated.
  bool now = obj.activeInHierarchy();
  if (now == was) return;
  if (now)
    Activate(obj);
  else
    Deactivate(obj);
}

void Runtime::MoveInTree(GameObject& obj, GameObject* newParent) {
  // A reference to the object's own parent field, so the assignment further down is what relinks
  // it. The walk up the old ancestors and the removal from the old list have to come before that.
  GameObject*& parent = RA::Parent(obj);
  auto& oldScene = static_cast<SceneImpl&>(obj.scene());
  // The static colliders below it now report through other ancestors.
  const uint32_t watchers = RA::Watchers(obj.transform());
  // Takes the count off the old ancestors, and the next loop adds it to the new ones. Moving an
  // object with 3 from A to B, both under R, leaves A 3 lower, B 3 higher and R as it was.
  for (GameObject* p = parent; watchers && p; p = RA::Parent(*p))
    RA::Watchers(p->transform()) -= watchers;
  for (GameObject* p = newParent; watchers && p; p = RA::Parent(*p))
    RA::Watchers(p->transform()) += watchers;
  if (parent)
    EraseFirst(RA::Children(*parent), &obj);
  else
    EraseFirst(oldScene.roots, &obj);
  parent = newParent;
  auto& newScene = newParent ? static_cast<SceneImpl&>(newParent->scene()) : oldScene;
  if (newParent)
    RA::Children(*newParent).push_back(&obj);
  else
    newScene.roots.push_back(&obj);
  movedAcrossScenes_ = &newScene != &oldScene;
  if (!movedAcrossScenes_) return;
  // A child always lives in its parent's scene.
  auto& subtree = AcquireScratch();
  CollectSubtree(obj, subtree);
  for (auto& ref : subtree) {
    GameObject* o = ref.get();
    RA::SetScene(*o, &newScene);
    std::erase_if(oldScene.objects, [o](const SceneImpl::Entry& e) { return e.obj == o; });
    newScene.objects.push_back({o, ref});
  }
  ReleaseScratch();
}

void Runtime::OnParentChanged(GameObject& obj, bool was) {
  ++liveChanges_;
  // Reads and clears the flag in one step, so this has to follow the MoveInTree of the same move.
  // Clearing it keeps a later move within one scene from counting as a crossing.
  bool crossed = std::exchange(movedAcrossScenes_, false);
  if (Deferred(obj)) return;
  // Out of a scene still being built: its set-ups were held back, so catch up now.
  if (crossed && was && obj.activeInHierarchy())
    Activate(obj);
  else
    OnActiveChanged(obj, was);
}

// The scratch lists form a stack, because hooks run during one walk can start another that needs
// its own list. They are held by pointer so that a reference handed out earlier survives
// walkScratch_ growing. Each acquire needs one ReleaseScratch, in reverse order.
std::vector<Ref<GameObject>>& Runtime::AcquireScratch() {
  if (walkDepth_ >= static_cast<int>(walkScratch_.size()))
    walkScratch_.push_back(std::make_unique<std::vector<Ref<GameObject>>>());
  auto& v = *walkScratch_[static_cast<size_t>(walkDepth_++)];
  v.clear();
  return v;
}

// Collects Refs and not plain pointers, so an object deleted by a hook during the caller's walk
// reads as null. Callers that need children before parents read the list backwards.
void Runtime::CollectSubtree(GameObject& root, std::vector<Ref<GameObject>>& out) {
  out.clear();
  struct Walker {  // pre-order: parents before children
    static void Visit(GameObject& o, std::vector<Ref<GameObject>>& out) {
      out.emplace_back(&o);
      for (GameObject* c : RA::Children(o)) Visit(*c, out);
    }
  };
  Walker::Visit(root, out);
}

void Runtime::Activate(GameObject& root) {
  auto& objs = AcquireScratch();
  CollectSubtree(root, objs);
  // Parents first; per object every set-up before its enables.
  for (size_t i = 0; i < objs.size(); ++i) {
    GameObject* o = objs[i].get();
    // Checked again for each object, since a hook run for an earlier one may have deactivated or
    // moved it. The component loops use indices and reread the size because hooks may attach
    // components.
    if (!o || !o->activeInHierarchy()) continue;
    auto& comps = RA::Components(*o);
    for (size_t j = 0; j < comps.size(); ++j) {
      Component* c = comps[j].get();
      if (!RA::SetUpDone(*c) && !StateOf(*c).destroying && o->activeInHierarchy())
        SetUpComponent(*c);
    }
    for (size_t j = 0; j < comps.size(); ++j) RefreshComponent(*comps[j]);
  }
  ReleaseScratch();
}

void Runtime::Deactivate(GameObject& root) {
  auto& objs = AcquireScratch();
  CollectSubtree(root, objs);
  // Children first. Sequences run by a deactivated object end with it.
  for (size_t i = objs.size(); i-- > 0;) {
    GameObject* o = objs[i].get();
    if (!o || o->activeInHierarchy()) continue;
    auto& comps = RA::Components(*o);
    for (size_t j = 0; j < comps.size(); ++j) {
      Component* c = comps[j].get();
      if (RA::Live(*c)) MakeNotLive(*c);
    }
    for (size_t j = 0; j < comps.size(); ++j) KillTasks(*comps[j]);
  }
  ReleaseScratch();
}

void Runtime::SetUpComponent(Component& c) {
  // Set before the hook so that OnSetUp runs once, even if it throws or causes its own component
  // to be refreshed.
  RA::SetUpDone(c) = true;
  Guarded(&c, "OnSetUp", [&c] { c.OnSetUp(); });
}

// Brings a component's live state in line with its flags and its object, so calling it when
// nothing has changed does nothing. A disabled component on an active object is still set up, but
// does not go live.
void Runtime::RefreshComponent(Component& c) {
  GameObject& o = *RA::Owner(c);
  if (Deferred(o)) return;
  ComponentState& st = StateOf(c);
  bool active = !st.destroying && o.activeInHierarchy();
  if (active && !RA::SetUpDone(c)) {
    SetUpComponent(c);
    // Worked out again because OnSetUp may have deactivated the object or started its destruction;
    // the value from before the hook could enable a component that should stay off.
    active = !st.destroying && o.activeInHierarchy();
  }
  bool want = active && RA::Enabled(c);
  if (want && !RA::Live(c))
    MakeLive(c);
  else if (!want && RA::Live(c))
    MakeNotLive(c);
}

void Runtime::MakeLive(Component& c) {
  // The flag, lists and start queue are brought up to date before OnEnable runs. If that hook
  // disables its own component, MakeNotLive then finds a complete live state to undo.
  RA::Live(c) = true;
  ++liveChanges_;
  Register(c);
  if (auto* cam = dynamic_cast<Camera*>(&c)) liveCameras_.push_back(cam);
  ComponentState& st = StateOf(c);
  // A component is started once in its life, so enabling it again does not queue it. The
  // inStartQueue test avoids a second entry when it is switched off and on before the starts run.
  if (!RA::StartDone(c) && !st.inStartQueue) {
    st.inStartQueue = true;
    startQueue_.emplace_back(&c);
  }
  Guarded(&c, "OnEnable", [&c] { c.OnEnable(); });
}

void Runtime::MakeNotLive(Component& c) {
  RA::Live(c) = false;
  ++liveChanges_;
  Unregister(c);
  if (auto* cam = dynamic_cast<Camera*>(&c)) EraseFirst(liveCameras_, cam);
  Guarded(&c, "OnDisable", [&c] { c.OnDisable(); });
}

void Runtime::SetUpScene(SceneImpl& scene) {
  std::vector<Component*> order;
  for (const auto& e : scene.objects) {
    GameObject* o = e.ref.get();
    if (!o || !o->activeInHierarchy()) continue;
    for (const auto& c : RA::Components(*o))
      if (!RA::SetUpDone(*c)) order.push_back(c.get());
  }
  // Lower SetUpOrder goes first, then earlier creation. With orders 0, -5, 0 for components
  // created first, second and third, the second is set up first, then the first, then the third.
  std::stable_sort(order.begin(), order.end(), [this](Component* a, Component* b) {
    int oa = a->SetUpOrder(), ob = b->SetUpOrder();
    if (oa != ob) return oa < ob;
    return StateOf(*a).creationOrder < StateOf(*b).creationOrder;
  });
  // Every set-up of the scene before any enable (and, next, before any start).
  for (Component* c : order) {
    GameObject& o = *RA::Owner(*c);
    if (!RA::SetUpDone(*c) && !StateOf(*c).destroying && o.activeInHierarchy()) SetUpComponent(*c);
  }
  for (Component* c : order) RefreshComponent(*c);
}

// -------------------------------------------------------------------------------- destroys

void Runtime::RequestDestroy(GameObject& obj) {
  if (obj.destroyRequested()) return;
  struct Mark {
    static void Subtree(GameObject& o) {
      // The whole subtree is marked at once but just its root is queued. A later request for a
      // child returns early, as the child goes with the root. If the child was queued before its
      // parent, it is destroyed first and the parent's walk no longer meets it.
      RA::SetDestroyRequested(o);
      for (GameObject* c : RA::Children(o)) Subtree(*c);
    }
  };
  Mark::Subtree(obj);
  destroyQueue_.emplace_back(&obj);
}

void Runtime::RequestDestroy(Component& c) {
  ComponentState& st = StateOf(c);
  if (st.destroyQueued) return;
  st.destroyQueued = true;
  componentDestroyQueue_.emplace_back(&c);
}

void Runtime::FlushDestroys() {
  // Destroys requested by the callbacks of this flush run in the same flush, a bounded number of
  // rounds; whatever is left waits for the next frame.
  for (int round = 0; round < 16; ++round) {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) break;
    // Swapped out before the walk, so requests made by the callbacks go into the emptied queue for
    // the next round and do not disturb the list being read. Components go before objects in each
    // round.
    componentDestroyScratch_.swap(componentDestroyQueue_);
    for (auto& ref : componentDestroyScratch_)
      if (Component* c = ref.get()) DestroyComponentNow(*c);
    componentDestroyScratch_.clear();
    destroyScratch_.swap(destroyQueue_);
    for (auto& ref : destroyScratch_)
      if (GameObject* o = ref.get()) DestroyNow(*o);
    destroyScratch_.clear();
  }
  for (auto& s : scenes_) s->Compact();
}

// The test that ends the destroy rounds. A component counts until its destroying flag is set, so
// one attached or moved in by a callback calls for another round. Objects without components need
// no callbacks and do not count.
bool Runtime::AnyUndestroyed(const std::vector<Ref<GameObject>>& objs) const {
  for (const auto& ref : objs) {
    GameObject* o = ref.get();
    if (!o) continue;
    for (const auto& c : RA::Components(*o))
      if (!StateOf(*c).destroying) return true;
  }
  return false;
}

void Runtime::RunDestroyCallbacks(const std::vector<Ref<GameObject>>& preorder) {
  // The whole tree is marked before the first hook. RefreshComponent then refuses to make a marked
  // component live, so an OnDisable cannot bring a sibling or child back.
  for (const auto& ref : preorder) {
    GameObject* o = ref.get();
    if (!o) continue;
    RA::SetDestroyRequested(*o);
    for (const auto& c : RA::Components(*o)) StateOf(*c).destroying = true;
  }
  // Children first: every disable, then every destroyed hook.
  for (size_t i = preorder.size(); i-- > 0;) {
    GameObject* o = preorder[i].get();
    if (!o) continue;
    auto& comps = RA::Components(*o);
    for (size_t j = 0; j < comps.size(); ++j)
      if (RA::Live(*comps[j])) MakeNotLive(*comps[j]);
    for (size_t j = 0; j < comps.size(); ++j) KillTasks(*comps[j]);
  }
  for (size_t i = preorder.size(); i-- > 0;) {
    GameObject* o = preorder[i].get();
    if (!o) continue;
    auto& comps = RA::Components(*o);
    for (size_t j = 0; j < comps.size(); ++j) {
      Component* c = comps[j].get();
      ComponentState& st = StateOf(*c);
      // A component that was never set up gets no OnDestroyed. The destroyedCalled flag keeps the
      // hook to one call when a later round walks the same object again.
      if (!RA::SetUpDone(*c) || st.destroyedCalled) continue;
      st.destroyedCalled = true;
      Guarded(c, "OnDestroyed", [c] { c->OnDestroyed(); });
    }
  }
}

void Runtime::DestroyNow(GameObject& obj) {
  Ref<GameObject> root(&obj);
  auto& touched = AcquireScratch();
  auto& subtree = AcquireScratch();
  // Callbacks may move objects in or out of the tree; repeat until every object that is in it
  // has had its callbacks.
  for (int round = 0; round < 8 && root; ++round) {
    // Collected afresh each round. If round one's callbacks move an object X into the tree, round
    // two finds X's components unmarked and runs their callbacks, while those already done are
    // skipped by their flags.
    CollectSubtree(*root, subtree);
    if (!AnyUndestroyed(subtree)) break;
    RunDestroyCallbacks(subtree);
    touched.insert(touched.end(), subtree.begin(), subtree.end());
  }
  if (GameObject* r = root.get()) DeleteSubtree(*r);
  for (auto& ref : touched)  // moved out of the tree during its callbacks: doomed all the same
    if (GameObject* o = ref.get()) DeleteSubtree(*o);
  ReleaseScratch();
  ReleaseScratch();
}

void Runtime::DestroyComponentNow(Component& c) {
  ComponentState& st = StateOf(c);
  if (st.destroying) return;  // its object is going already
  st.destroying = true;
  if (RA::Live(c)) MakeNotLive(c);
  KillTasks(c);
  if (RA::SetUpDone(c) && !st.destroyedCalled) {
    st.destroyedCalled = true;
    Guarded(&c, "OnDestroyed", [&c] { c.OnDestroyed(); });
  }
  GameObject& o = *RA::Owner(c);
  // Deletes the state that st refers to, so st must not be used below. It comes before the erase
  // because unregistering and dropping tasks need the component to exist still.
  ReleaseComponentState(c);
  auto& comps = RA::Components(o);
  auto it = std::find_if(comps.begin(), comps.end(), [&c](const auto& p) { return p.get() == &c; });
  if (it != comps.end()) {
    comps.erase(it);
    RA::ComponentsChanged(o);
  }
}

// Takes a component out of the lists that refer to it without running OnDisable, so it also serves
// the quiet teardown. Unregister must come before the delete, as it reads the slots kept in the
// state. A second call finds a null state and returns.
void Runtime::ReleaseComponentState(Component& c) {
  ComponentState* st = RA::State(c);
  if (!st) return;
  Unregister(c);
  if (RA::Live(c)) {
    RA::Live(c) = false;
    ++liveChanges_;
    if (auto* cam = dynamic_cast<Camera*>(&c)) EraseFirst(liveCameras_, cam);
  }
  ReleaseTasks(c);
  DropInvokes(c);
  delete st;
  RA::SetState(c, nullptr);
}

// Deletes from the leaves up and leaves the child lists alone, since erasing from them would upset
// the loop walking them. DeleteSubtree therefore unlinks the top object from its parent or scene
// beforehand.
void Runtime::DeleteTree(GameObject& obj) {
  for (GameObject* c : RA::Children(obj)) DeleteTree(*c);
  for (auto& c : RA::Components(obj)) ReleaseComponentState(*c);
  static_cast<SceneImpl&>(obj.scene()).needsCompaction = true;
  RA::DeleteObject(&obj);
}

void Runtime::DeleteSubtree(GameObject& obj) {
  // Static colliders whose hooks did not run still count in the ancestors left behind.
  const uint32_t watchers = RA::Watchers(obj.transform());
  for (GameObject* p = RA::Parent(obj); watchers && p; p = RA::Parent(*p))
    RA::Watchers(p->transform()) -= watchers;
  if (GameObject* p = RA::Parent(obj))
    EraseFirst(RA::Children(*p), &obj);
  else
    EraseFirst(static_cast<SceneImpl&>(obj.scene()).roots, &obj);
  DeleteTree(obj);
}

size_t Runtime::liveObjectCount() const {
  size_t n = 0;
  for (const auto& s : scenes_)
    for (const auto& e : s->objects) n += e.ref.valid();
  return n;
}

// ---------------------------------------------------------------------------------- scenes

void Runtime::RegisterScene(std::string name, std::function<void(Scene&)> builder) {
  // Registering a name again replaces its builder, so a name has one entry. Scenes already loaded
  // from the old builder are left as they are.
  for (auto& e : registry_) {
    if (e.name == name) {
      e.builder = std::move(builder);
      return;
    }
  }
  registry_.push_back({std::move(name), std::move(builder)});
}

bool Runtime::HasScene(std::string_view name) const {
  return std::any_of(registry_.begin(), registry_.end(),
                     [&](const SceneEntry& e) { return e.name == name; });
}

void Runtime::SetBuildOrder(std::vector<std::string> names) { buildOrder_ = std::move(names); }

void Runtime::RequestLoad(std::string_view name, LoadMode mode) {
  if (shuttingDown_) return;
  if (!HasScene(name)) {
    log_.Error("Scene '" + std::string(name) +
               "' couldn't be loaded: no scene of that name is registered");
    return;
  }
  pendingLoads_.push_back({std::string(name), mode});
}

void Runtime::RequestLoad(int buildIndex) {
  // The negative test comes first because the cast to size_t would turn -1 into a huge number. A
  // valid index still goes through the lookup by name, so a name in the build order that was not
  // registered is refused there.
  if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= buildOrder_.size()) {
    log_.Error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded: the build has " + std::to_string(buildOrder_.size()) +
               " scenes");
    return;
  }
  RequestLoad(buildOrder_[static_cast<size_t>(buildIndex)], LoadMode::Single);
}

void Runtime::LoadSceneNow(std::string_view name, LoadMode mode) {
  RequestLoad(name, mode);
  // Applies the whole queue in request order, so loads requested earlier run before this one.
  if (!inFrame_) ApplyPendingLoads();
}

void Runtime::ApplyPendingLoads() {
  if (pendingLoads_.empty()) return;
  if (storeSync_) storeSync_->WaitDurable();
  // Loads requested by builders or hooks during the loop go into the other list and are left for a
  // later call, so a scene that requests itself cannot keep this loop going.
  applyingLoads_.swap(pendingLoads_);
  for (const auto& req : applyingLoads_) LoadSceneInstance(req.name, req.mode);
  applyingLoads_.clear();
}

void Runtime::LoadSceneInstance(const std::string& name, LoadMode mode) {
  // A copy, so the function being run stays whole even if the builder registers scenes and
  // registry_ grows or the entry is replaced.
  std::function<void(Scene&)> builder;
  for (const auto& e : registry_)
    if (e.name == name) builder = e.builder;
  if (mode == LoadMode::Single) UnloadAllScenes();
  scenes_.push_back(std::make_unique<SceneImpl>(*this, name));
  SceneImpl& scene = *scenes_.back();
  SceneImpl* outer = buildingScene_;
  buildingScene_ = &scene;
  try {
    if (builder) builder(scene);
  } catch (const std::exception& e) {
    log_.Error("building scene '" + name + "': " + e.what());
  } catch (...) {
    log_.Error("building scene '" + name + "': unknown exception");
  }
  // Has to be put back before SetUpScene, because RefreshComponent returns early for objects of
  // the scene being built. After a builder that threw, the objects it had made are kept and set
  // up.
  buildingScene_ = outer;
  SetUpScene(scene);
}

Scene& Runtime::CreateEmptyScene(std::string name) {
  scenes_.push_back(std::make_unique<SceneImpl>(*this, std::move(name)));
  return *scenes_.back();
}

Scene* Runtime::loadedScene(std::string_view name) const {
  for (const auto& s : scenes_)
    if (s->name() == name) return s.get();
  return nullptr;
}

void Runtime::UnloadAllScenes() {
  while (!scenes_.empty()) UnloadScene(*scenes_.front(), true);
}

void Runtime::UnloadScene(SceneImpl& scene, bool callHooks) {
  auto& roots = AcquireScratch();
  auto& subtree = AcquireScratch();
  for (int round = 0; callHooks && round < 8; ++round) {
    // The roots are read again each round because hooks may add, move or delete them. The loop
    // ends when no component is left unmarked, or after 8 rounds.
    roots.clear();
    for (GameObject* r : scene.roots) roots.emplace_back(r);
    bool any = false;
    for (auto& ref : roots) {
      GameObject* r = ref.get();
      if (!r) continue;
      CollectSubtree(*r, subtree);
      if (!AnyUndestroyed(subtree)) continue;
      any = true;
      RunDestroyCallbacks(subtree);
    }
    if (!any) break;
  }
  ReleaseScratch();
  ReleaseScratch();
  // Parent and child share a scene, so the scene's objects are a closed set.
  for (auto& e : scene.objects)
    if (GameObject* o = e.ref.get())
      for (auto& c : RA::Components(*o)) ReleaseComponentState(*c);
  // Runs after the loop above has released every component state in the scene, so no object is
  // deleted while a neighbour's component is still registered or has tasks.
  for (auto& e : scene.objects)
    if (GameObject* o = e.ref.get()) RA::DeleteObject(o);
  scene.objects.clear();
  scene.roots.clear();
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [&](const auto& p) { return p.get() == &scene; });
  // Destroys the scene itself, so the reference passed in is dead from here on. UnloadAllScenes
  // relies on this erase to reach the next scene.
  if (it != scenes_.end()) scenes_.erase(it);
}

// ---------------------------------------------------------------------------------- lookup

GameObject* Runtime::Find(std::string_view name) {
  // Searches scenes in load order and returns the first active match. Inactive objects are passed
  // over, as are deleted ones whose entries have not been compacted yet.
  for (const auto& s : scenes_)
    for (const auto& e : s->objects)
      if (GameObject* o = e.ref.get(); o && o->name() == name && o->activeInHierarchy()) return o;
  return nullptr;
}

void Runtime::ForEachObject(const std::function<void(GameObject&)>& fn) {
  struct Walker {
    static void Visit(GameObject& o, const std::function<void(GameObject&)>& fn) {
      // The callback may delete the object it is given; the Ref shows that before its children are
      // read. Inactive objects are visited too.
      Ref<GameObject> self(&o);
      fn(o);
      if (!self) return;
      auto& children = RA::Children(o);
      for (size_t i = 0; i < children.size(); ++i) Visit(*children[i], fn);
    }
  };
  for (size_t s = 0; s < scenes_.size(); ++s) {
    auto& roots = scenes_[s]->roots;
    for (size_t i = 0; i < roots.size(); ++i) Walker::Visit(*roots[i], fn);
  }
}

Camera* Runtime::mainCamera() {
  // Deepest first; among equals the one created first.
  Camera* best = nullptr;
  // liveCameras_ is in the order the cameras went live, which changes when one is switched off and
  // on, so ties are settled by creationOrder. Returns null when no camera is live.
  for (Camera* cam : liveCameras_) {
    if (!best || cam->depth > best->depth ||
        (cam->depth == best->depth && StateOf(*cam).creationOrder < StateOf(*best).creationOrder))
      best = cam;
  }
  return best;
}

// -------------------------------------------------------------------------------- triggers

void Runtime::DispatchTriggers() {
  for (size_t i = 0; i < triggerEntries_.size(); ++i) {
    // Re-read both sides before each half: the first half's callbacks may switch them off.
    for (int side = 0; side < 2; ++side) {
      Collider* trigger = triggerEntries_[i].trigger.get();
      Collider* other = triggerEntries_[i].other.get();
      if (!trigger || !other || !trigger->isLive() || !other->isLive()) break;
      // Side 0 tells the trigger's object about the other collider, and side 1 tells the other's
      // object about the trigger.
      Collider& receiver = side == 0 ? *trigger : *other;
      Collider& arg = side == 0 ? *other : *trigger;
      GameObject& target = receiver.gameObject();
      Ref<Collider> argRef(&arg);
      DispatchTriggerTo(target, arg);
      if (!argRef) break;
      // A collider with no body of its own is part of the body above it.
      RigidBody* body = target.GetComponentInParent<RigidBody>();
      // When the body sits on the collider's own object, its components were reached by the first
      // dispatch; the test keeps them from being told twice.
      if (body && &body->gameObject() != &target) DispatchTriggerTo(body->gameObject(), arg);
    }
  }
}

// Calls the live components of the object, not just the collider that was touched. The liveness
// test is made right before each call, so one switched off by an earlier component's callback is
// skipped.
void Runtime::DispatchTriggerTo(GameObject& target, Collider& other) {
  auto& comps = RA::Components(target);
  for (size_t j = 0; j < comps.size(); ++j) {
    Component* c = comps[j].get();
    if (!RA::Live(*c)) continue;
    Guarded(c, "OnTriggerEntered", [c, &other] { c->OnTriggerEntered(other); });
  }
}

}  // namespace bl::rt
