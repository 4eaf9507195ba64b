// Timed step sequences and delayed calls.
//
// Each component keeps its own task list; the runtime keeps the components that have tasks in
// the order they got their first one and resumes them in that order. Stopped tasks are marked
// and swept after the pass, so lists never change under an iteration and sweeping allocates
// nothing.
#include <algorithm>

#include "runtime/runtime.h"
#include "runtime/runtime_access.h"

namespace bl::rt {

namespace {

using RA = bl::RuntimeAccess;

// 90 frames of 1/60 s must reach a 1.5 s wait.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace

bool Runtime::InvokeLater(const Invocation& a, const Invocation& b) {
  if (a.due != b.due) return a.due > b.due;
  return a.serial > b.serial;
}

bool Runtime::StartSequence(Component& runner, std::string_view name, Sequence seq) {
  GameObject& o = *RA::Owner(runner);
  if (!seq.valid()) {
    log_.Error("StartSequence('" + std::string(name) + "') on '" + o.name() + "' got no sequence");
    return false;
  }
  ComponentState& st = StateOf(runner);
  if (st.destroying || shuttingDown_) return false;  // it would end at once
  if (!o.activeInHierarchy()) {
    log_.Write("Coroutine '" + std::string(name) +
               "' couldn't be started because the game object '" + o.name() + "' is inactive");
    return false;  // `seq` destroys the unstarted coroutine
  }
  Task t;
  t.handle = seq.release();
  t.name = std::string(name);
  t.hadDefiner = t.handle.promise().definer.valid();
  st.tasks.push_back(std::move(t));
  if (st.runnerIndex < 0) {
    st.runnerIndex = static_cast<int32_t>(runners_.size());
    runners_.push_back(&runner);
  }
  ResumeTask(runner, st.tasks.size() - 1);
  return true;
}

void Runtime::ResumeTask(Component& runner, size_t taskIndex) {
  Sequence::Handle h = StateOf(runner).tasks[taskIndex].handle;
  StateOf(runner).tasks[taskIndex].running = true;
  h.promise().wait = {};
  ++resumeDepth_;
  h.resume();  // exceptions land in the promise
  --resumeDepth_;
  AfterResume(runner, taskIndex);
}

void Runtime::AfterResume(Component& runner, size_t taskIndex) {
  // The step may have grown this list; only indexes stay valid.
  Task& t = StateOf(runner).tasks[taskIndex];
  Sequence::Handle h = t.handle;
  t.running = false;
  if (h.done()) {
    if (std::exception_ptr err = h.promise().error) {
      std::string hook = "sequence '" + t.name + "'";
      Guarded(&runner, hook, [&err] { std::rethrow_exception(err); });
    }
  }
  if (h.done() || t.dead) {
    Task& again = StateOf(runner).tasks[taskIndex];
    again.handle = {};
    again.dead = true;
    h.destroy();
    return;
  }
  const WaitRequest w = h.promise().wait;
  double seconds = w.seconds >= 0 ? w.seconds : 0;  // negative and NaN waits: none
  t.waitFrame = frameIndex_;
  t.waitSerial = eofSerial_;
  switch (w.kind) {
    case WaitKind::Scaled:
      t.kind = WaitKind::Scaled;
      t.due = time_.time() + seconds;
      break;
    case WaitKind::Real:
      t.kind = WaitKind::Real;
      t.due = time_.realtimeSinceStartup() + seconds;
      break;
    case WaitKind::EndOfFrame:
      t.kind = WaitKind::EndOfFrame;
      break;
    case WaitKind::NextFrame:
    case WaitKind::None:  // awaited something that is not a wait: treat as one frame
      t.kind = WaitKind::NextFrame;
      break;
  }
}

void Runtime::ResumeSequences(bool endOfFrame) {
  if (endOfFrame) ++eofSerial_;
  const double now = time_.time() + kTimeEpsilon;
  const double realNow = time_.realtimeSinceStartup() + kTimeEpsilon;
  const size_t runnerCount = runners_.size();
  for (size_t r = 0; r < runnerCount; ++r) {
    Component* runner = runners_[r];
    if (!runner) continue;
    const size_t taskCount = StateOf(*runner).tasks.size();
    for (size_t i = 0; i < taskCount; ++i) {
      Task& t = StateOf(*runner).tasks[i];
      if (t.dead || t.running || !t.handle) continue;
      if (t.hadDefiner && !t.handle.promise().definer.valid()) {  // ended, whatever it waits for
        t.handle.destroy();
        t.handle = {};
        t.dead = true;
        continue;
      }
      bool due = false;
      if (endOfFrame) {
        due = t.kind == WaitKind::EndOfFrame && t.waitSerial < eofSerial_;
      } else if (t.waitFrame < frameIndex_) {
        switch (t.kind) {
          case WaitKind::Scaled:
            due = now >= t.due;
            break;
          case WaitKind::Real:
            due = realNow >= t.due;
            break;
          case WaitKind::NextFrame:
            due = true;
            break;
          default:
            break;
        }
      }
      if (!due) continue;
      ResumeTask(*runner, i);
    }
    CompactTasks(*runner);
  }
  CompactRunners();
}

void Runtime::CompactTasks(Component& runner) {
  if (resumeDepth_ > 0) return;
  ComponentState& st = StateOf(runner);
  std::erase_if(st.tasks, [](const Task& t) { return t.dead && !t.running; });
  if (st.tasks.empty() && st.runnerIndex >= 0) {
    runners_[static_cast<size_t>(st.runnerIndex)] = nullptr;
    st.runnerIndex = -1;
    runnersDirty_ = true;
  }
}

void Runtime::CompactRunners() {
  if (!runnersDirty_ || resumeDepth_ > 0) return;
  size_t out = 0;
  for (size_t i = 0; i < runners_.size(); ++i) {
    Component* c = runners_[i];
    if (!c) continue;
    StateOf(*c).runnerIndex = static_cast<int32_t>(out);
    runners_[out++] = c;
  }
  runners_.resize(out);
  runnersDirty_ = false;
}

size_t Runtime::runnerCount() const {
  size_t n = 0;
  for (Component* c : runners_) n += c != nullptr;
  return n;
}

void Runtime::KillTasks(Component& runner) {
  ComponentState* st = RA::State(runner);
  if (!st) return;
  for (size_t i = 0; i < st->tasks.size(); ++i) {
    Task& t = st->tasks[i];
    if (t.dead) continue;
    t.dead = true;
    if (t.running || !t.handle) continue;  // destroyed once it suspends
    Sequence::Handle h = t.handle;
    t.handle = {};
    h.destroy();
  }
}

void Runtime::StopSequences(Component& runner, std::string_view name, bool all) {
  ComponentState& st = StateOf(runner);
  for (size_t i = 0; i < st.tasks.size(); ++i) {
    Task& t = st.tasks[i];
    if (t.dead || (!all && t.name != name)) continue;
    t.dead = true;
    if (t.running || !t.handle) continue;
    Sequence::Handle h = t.handle;
    t.handle = {};
    h.destroy();
  }
}

int Runtime::RunningSequenceCount(const Component& runner, std::string_view name) const {
  int n = 0;
  for (const Task& t : StateOf(runner).tasks) {
    const bool definerGone = t.hadDefiner && t.handle && !t.handle.promise().definer.valid();
    n += !t.dead && !definerGone && t.name == name;
  }
  return n;
}

// --------------------------------------------------------------------------- delayed calls

void Runtime::Invoke(Component& owner, std::string_view name, double seconds, DelayedFn fn) {
  if (!fn) {
    log_.Error("Invoke('" + std::string(name) + "') on '" + owner.name() + "' got no function");
    return;
  }
  if (!(seconds >= 0)) seconds = 0;
  ComponentState& st = StateOf(owner);
  if (st.destroying) return;  // it could never run
  invokes_.push_back({time_.time() + seconds, ++invokeSerial_, Ref<Component>(&owner),
                      std::string(name), std::move(fn)});
  std::push_heap(invokes_.begin(), invokes_.end(), InvokeLater);
  ++st.pendingInvokes;
}

int Runtime::PendingInvokeCount(const Component& owner, std::string_view name) const {
  if (StateOf(owner).pendingInvokes == 0) return 0;
  int n = 0;
  for (const auto& inv : invokes_) n += inv.owner.get() == &owner && inv.name == name;
  return n;
}

void Runtime::DropInvokes(Component& owner) {
  ComponentState& st = StateOf(owner);
  if (st.pendingInvokes == 0) return;
  std::erase_if(invokes_, [&owner](const Invocation& inv) { return inv.owner.get() == &owner; });
  std::make_heap(invokes_.begin(), invokes_.end(), InvokeLater);
  st.pendingInvokes = 0;
}

void Runtime::RunDelayedCalls() {
  // Take every call that is due first: calls scheduled by these ones wait for a later pass.
  const double now = time_.time() + kTimeEpsilon;
  while (!invokes_.empty() && invokes_.front().due <= now) {
    std::pop_heap(invokes_.begin(), invokes_.end(), InvokeLater);
    dueScratch_.push_back(std::move(invokes_.back()));
    invokes_.pop_back();
  }
  for (size_t i = 0; i < dueScratch_.size(); ++i) {
    Invocation& inv = dueScratch_[i];
    Component* c = inv.owner.get();
    if (!c) continue;
    --StateOf(*c).pendingInvokes;
    Guarded(c, "Invoke", [&inv] { inv.fn(); });
  }
  dueScratch_.clear();
}

}  // namespace bl::rt
