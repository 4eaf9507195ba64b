#pragma once
// The engine runtime: owns the services, the loaded scenes and their objects, and runs frames.
//
// One frame (RunFrame), each step a FramePhase:
//   1. scene loads requested since the last frame, in request order (with set-ups and enables)
//   2. starts of components that became live since the last frame
//   3. player controls: the selected scheme's on-screen controls shown (their enable and
//      disable hooks run here), the input sources read into the player vehicle's controls
//   4. time advances (scaled = real × time scale)
//   5. physics steps (they read the vehicle controls and run no game code), then
//      trigger-entered callbacks
//   6. updates            7. sequences whose wait is over     8. delayed calls that are due
//   9. late updates       10. GUI pass                        11. end-of-frame sequence resumes
//   12. deferred destroys 13. input "this frame" flags clear
//   14. the frame's store sets go to the store's writer as one transaction
// A scene change first waits until the store's sets are in its file.
//
// Every call into a component is guarded: EmptyRefError and std::exception are logged as
// "error: ..." lines and the frame goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/sequence.h"
#include "platform/ui.h"
#include "runtime/physics_world.h"
#include "runtime/player_controls.h"
#include "runtime/pod_list.h"
#include "runtime/store_sync.h"

namespace bl {
class RuntimeAccess;
}

namespace bl::rt {

class SceneImpl;
struct ComponentState;

// Where a frame stands; Between outside RunFrame.
enum class FramePhase : uint8_t {
  Between,
  Loads,
  Starts,
  PlayerControls,
  Physics,
  Triggers,
  Updates,
  Sequences,
  DelayedCalls,
  LateUpdates,
  Gui,
  EndOfFrame,
  Destroys,
};

struct RuntimeConfig {
  std::unique_ptr<Store> store;    // null: an in-memory store
  std::unique_ptr<OsServices> os;  // null: RecordingOsServices (records, launches nothing)
  double fixedFrameSeconds = 1.0 / 60;
};

class Runtime final : public Engine {
 public:
  explicit Runtime(RuntimeConfig config = {});
  // Frees every object without calling their hooks.
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Engine services.
  Time& time() override { return time_; }
  SceneManager& scenes() override;
  Store& store() override { return *store_; }
  // Puts another store in place and hands back the one in use (a replay plays on a scratch
  // store of its own, so it never pays a reward twice). Call between frames only.
  // Sets the clock back (or on) to where a recorded run's first frame began. Between frames only.
  void RestoreClock(const Time::Clock& c) {
    time_.Restore(c);
    frameIndex_ = c.frameCount;
  }
  std::unique_ptr<Store> ReplaceStore(std::unique_ptr<Store> store) {
    store_.swap(store);
    return store;
  }
  AudioSystem& audio() override { return audio_; }
  Adverts& adverts() override { return adverts_; }
  OsServices& os() override { return *os_; }
  Log& log() override { return log_; }
  Input& input() override { return input_; }
  Graphics& graphics() override { return graphics_; }
  VehicleSystem& vehicles() override { return vehicles_; }
  GameObject* Find(std::string_view name) override;
  void ForEachObject(const std::function<void(GameObject&)>& fn) override;
  Camera* mainCamera() override;

  PhysicsWorld& physicsWorld() { return *physics_; }
  // Objects with static colliders at or below them that moved since the physics last took the
  // list (each once).
  std::vector<Ref<GameObject>>& watchedMoves() { return watchedMoves_; }
  PlayerControls& playerControls() { return playerControls_; }
  FramePhase framePhase() const { return phase_; }
  // Swaps in another physics world (tests script trigger entries with one). Outside frames only.
  void ReplacePhysicsWorld(std::unique_ptr<PhysicsWorld> world);
  Gui& gui() { return gui_; }
  // Run the GUI pass (the desktop always does; headless runs it too unless switched off).
  bool guiEnabled = true;

  // Frames. The headless player and tests use the fixed frame time; the desktop passes the
  // measured one.
  void RunFrame() { RunFrame(fixedFrameSeconds_); }
  void RunFrame(double realDt);
  double fixedFrameSeconds() const { return fixedFrameSeconds_; }
  void SetFixedFrameSeconds(double s);
  // Frames run so far (also counts frames whose time advanced by 0).
  uint64_t frameIndex() const { return frameIndex_; }
  bool inFrame() const { return inFrame_; }

  // Scenes. Builders create the objects of a scene; the build order gives build positions.
  void RegisterScene(std::string name, std::function<void(Scene&)> builder);
  bool HasScene(std::string_view name) const;
  void SetBuildOrder(std::vector<std::string> names);
  const std::vector<std::string>& buildOrder() const { return buildOrder_; }
  // Requests a load and applies it at once (outside a frame; inside one it stays a request).
  void LoadSceneNow(std::string_view name, LoadMode mode = LoadMode::Single);
  // An empty scene, loaded at once (tests and tools put objects into it directly).
  Scene& CreateEmptyScene(std::string name);
  // First loaded scene of that name, or nullptr.
  Scene* loadedScene(std::string_view name) const;
  size_t loadedSceneCount() const { return scenes_.size(); }

  // Counters for tests and benchmarks.
  size_t updateListSize() const;
  size_t runnerCount() const;
  // Timed waits held, those of sequences that ended while waiting included until swept.
  size_t timerCount() const {
    return scaledTimers_.size() + realTimers_.size() + scaledStaging_.size() + realStaging_.size();
  }
  size_t pendingInvokeCount() const { return invokes_.size(); }
  size_t liveObjectCount() const;
  // Changes whenever a component starts or stops being live or an object moves in the tree:
  // while it stands, what a walk found live (and its order) still holds.
  uint64_t liveChanges() const { return liveChanges_; }

 private:
  friend class bl::RuntimeAccess;
  friend class SceneImpl;
  friend struct ComponentState;
  class SceneManagerImpl;

  // A started sequence, in a slot of `tasks_`; wait entries name it by slot and generation,
  // so an entry of an ended task is recognised as stale and dropped.
  struct Task {
    Sequence::Handle handle{};
    std::string name;
    Component* runner = nullptr;  // null once the runner is released under a running step
    uint64_t runnerKey = 0;       // the runner's join serial: resumes go in runner order...
    uint64_t key = 0;             // ...then in start order
    uint32_t generation = 1;
    WaitKind kind = WaitKind::None;
    bool foreignDefiner = false;  // defined by another component: ends with that one's object
    bool running = false;         // inside resume(): destroy only after it suspends
    bool dead = false;            // stopped; the slot is freed when not running
    bool free = false;
  };
  // One thing a sequence pass does, in (runnerKey, key) order: resume a task, end a task whose
  // definer is gone, or let a runner without tasks leave the runner order.
  enum class PassOp : uint8_t { Resume, CheckDefiner, Leave };
  struct PassEvent {
    uint64_t runnerKey = 0;
    uint64_t key = 0;
    uint32_t slot = 0;  // task slot; for Leave, an index into passLeavers_
    uint32_t generation = 0;
    PassOp op = PassOp::Resume;
    bool operator<(const PassEvent& o) const {
      return runnerKey != o.runnerKey ? runnerKey < o.runnerKey : key < o.key;
    }
  };
  struct TimerEntry {
    double due = 0;
    uint32_t slot = 0;
    uint32_t generation = 0;
  };
  struct Invocation {
    double due = 0;
    uint64_t serial = 0;
    Ref<Component> owner;
    std::string name;
    DelayedFn fn;
  };
  struct LoadRequest {
    std::string name;
    LoadMode mode = LoadMode::Single;
  };

  // Object and component lifecycle (runtime.cpp).
  GameObject& NewObject(SceneImpl& scene, std::string name, GameObject* parent);
  void OnComponentAttached(Component& c);
  void OnActiveChanged(GameObject& obj, bool wasActiveInHierarchy);
  void MoveInTree(GameObject& obj, GameObject* newParent);
  void OnParentChanged(GameObject& obj, bool wasActiveInHierarchy);
  void OnComponentEnabledChanged(Component& c);
  void Activate(GameObject& root);
  void Deactivate(GameObject& root);
  void SetUpComponent(Component& c);
  void RefreshComponent(Component& c);
  void MakeLive(Component& c);
  void MakeNotLive(Component& c);
  void CollectSubtree(GameObject& root, std::vector<Ref<GameObject>>& out);
  std::vector<Ref<GameObject>>& AcquireScratch();
  void ReleaseScratch() { --walkDepth_; }
  bool AnyUndestroyed(const std::vector<Ref<GameObject>>& objs) const;
  void RunDestroyCallbacks(const std::vector<Ref<GameObject>>& preorder);
  void DeleteSubtree(GameObject& obj);
  void DeleteTree(GameObject& obj);
  bool Deferred(const GameObject& obj) const;
  void SetUpScene(SceneImpl& scene);
  void RequestDestroy(GameObject& obj);
  void RequestDestroy(Component& c);
  void DestroyNow(GameObject& obj);
  void DestroyComponentNow(Component& c);
  void ReleaseComponentState(Component& c);
  void FlushDestroys();
  void UnloadScene(SceneImpl& scene, bool callHooks);
  void UnloadAllScenes();
  void RequestLoad(std::string_view name, LoadMode mode);
  void RequestLoad(int buildIndex);
  void ApplyPendingLoads();
  void LoadSceneInstance(const std::string& name, LoadMode mode);
  void DispatchTriggers();
  void DispatchTriggerTo(GameObject& target, Collider& other);

  // Per-frame lists.
  enum ListKind { kUpdateList, kLateList, kGuiList, kListCount };
  void Register(Component& c);
  void Unregister(Component& c);
  void CompactList(ListKind kind);
  void RunStarts();
  void RunUpdates();
  void RunLateUpdates();
  void RunGui();

  // Sequences and delayed calls (sequence_runner.cpp).
  bool StartSequence(Component& runner, std::string_view name, Sequence seq);
  void StopSequences(Component& runner, std::string_view name, bool all);
  int RunningSequenceCount(const Component& runner, std::string_view name) const;
  void KillTasks(Component& runner);
  void ReleaseTasks(Component& runner);
  uint32_t AllocateTask();
  void FreeTask(uint32_t slot);
  void EndTasks(Component& runner, std::string_view name, bool all);
  void ResumeTask(uint32_t slot);
  void AfterResume(uint32_t slot);
  void EndAfterStep(uint32_t slot);
  void OnRunnerEmptied(Component& runner);
  void BeginSequenceFrame();
  void ResumeSequences(bool endOfFrame);
  void RunPassEvent(const PassEvent& e);
  void RunLeave(const PassEvent& e);
  void FinishPassGroup();
  void DropStaleTimers();
  void Invoke(Component& owner, std::string_view name, double seconds, DelayedFn fn);
  int PendingInvokeCount(const Component& owner, std::string_view name) const;
  void DropInvokes(Component& owner);
  static bool InvokeLater(const Invocation& a, const Invocation& b);
  void RunDelayedCalls();

  template <class F>
  void Guarded(Component* c, std::string_view hook, F&& f);
  void ReportError(Component* c, std::string_view hook, const char* what);

  ComponentState& StateOf(const Component& c) const;

  std::unique_ptr<Store> store_;
  StoreSync* storeSync_ = nullptr;  // the store, when it writes behind the frame
  std::unique_ptr<OsServices> os_;
  double fixedFrameSeconds_ = 1.0 / 60;
  Time time_;
  Log log_;
  Adverts adverts_;
  AudioSystem audio_;
  Input input_;
  Graphics graphics_;
  VehicleSystem vehicles_;
  Gui gui_;
  std::unique_ptr<SceneManagerImpl> sceneManager_;
  std::unique_ptr<PhysicsWorld> physics_;
  PlayerControls playerControls_{*this};
  FramePhase phase_ = FramePhase::Between;

  struct SceneEntry {
    std::string name;
    std::function<void(Scene&)> builder;
  };
  std::vector<SceneEntry> registry_;
  std::vector<std::string> buildOrder_;
  std::vector<std::unique_ptr<SceneImpl>> scenes_;  // loaded, in load order
  std::vector<LoadRequest> pendingLoads_;
  std::vector<LoadRequest> applyingLoads_;
  SceneImpl* buildingScene_ = nullptr;

  std::vector<Component*> lists_[kListCount];
  bool listDirty_[kListCount] = {};
  int listIterating_[kListCount] = {};
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<Component>> startScratch_;

  std::vector<Camera*> liveCameras_;  // for mainCamera without walking every object
  uint64_t liveChanges_ = 0;
  // Sequences: waits sit in the list or heap of their kind and cost nothing until due.
  std::vector<Task> tasks_;
  std::vector<uint32_t> freeTasks_;
  PodList<PassEvent> frameWaits_;  // NextFrame, in push order
  size_t frameWaitsDue_ = 0;       // those pushed before this frame began
  PodList<PassEvent> endOfFrameWaits_;
  std::vector<TimerEntry> scaledTimers_;  // heaps, earliest due first
  std::vector<TimerEntry> realTimers_;
  PodList<TimerEntry> scaledStaging_;  // begun in this frame: enter the heaps at the next
  PodList<TimerEntry> realStaging_;
  size_t staleTimers_ = 0;
  std::vector<PassEvent> foreignTasks_;       // tasks defined by another component
  std::vector<Ref<Component>> emptyRunners_;  // runners whose last task ended outside their turn
  // The pass under way: its events, merged in order, and the runner at its cursor.
  PodList<PassEvent> passDue_;
  std::vector<PassEvent> passExtra_;
  std::vector<PassEvent> passLate_;  // heap: runners emptied during the pass, still ahead of it
  std::vector<Ref<Component>> passLeavers_;
  std::vector<Ref<Component>> passLeaversNext_;
  bool inPass_ = false;
  uint64_t passRunnerLimit_ = 0;
  uint64_t cursorKey_ = 0;
  Component* cursorRunner_ = nullptr;
  bool cursorEmptied_ = false;
  uint64_t runnerSerial_ = 0;
  uint64_t taskSerial_ = 0;
  size_t runnerCount_ = 0;

  std::vector<Invocation> invokes_;  // heap ordered by (due, serial)
  std::vector<Invocation> dueScratch_;
  uint64_t invokeSerial_ = 0;

  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  std::vector<Ref<GameObject>> destroyScratch_;
  std::vector<Ref<Component>> componentDestroyScratch_;
  std::vector<std::unique_ptr<std::vector<Ref<GameObject>>>> walkScratch_;
  int walkDepth_ = 0;

  std::vector<TriggerEntry> triggerEntries_;

  uint64_t frameIndex_ = 0;
  uint64_t nextCreationOrder_ = 1;
  bool inFrame_ = false;
  bool movedAcrossScenes_ = false;  // set by MoveInTree for OnParentChanged
  std::vector<Ref<GameObject>> watchedMoves_;
  bool shuttingDown_ = false;
};

}  // namespace bl::rt
