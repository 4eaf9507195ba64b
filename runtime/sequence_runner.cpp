// Timed step sequences and delayed calls.
//
// A waiting sequence costs nothing until it is due: frame waits sit in a list, end-of-frame
// waits in another, timed waits in a heap per clock (scaled and unscaled time). Each pass takes
// what is due and resumes it in runner order (the order the runners got their first sequence,
// kept while they have one), then start order, the order a walk over every runner and its tasks
// would take. Runners whose last sequence ended leave that order at their turn in the next pass,
// as such a walk would find them. Sequences defined by another component are checked each pass,
// so they end with that component's object whatever they wait for.
#include <algorithm>
#include <limits>

#include "runtime/runtime.h"
#include "runtime/runtime_access.h"

namespace bl::rt {

namespace {

using RA = bl::RuntimeAccess;

// 90 frames of 1/60 s must reach a 1.5 s wait.
constexpr double kTimeEpsilon = 1e-9;
constexpr uint64_t kLastKey = std::numeric_limits<uint64_t>::max();
// Stale heap entries (of sequences that ended while waiting) are swept once they are this many
// and at least half of the heaps.
constexpr size_t kStaleSweep = 256;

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
  const uint32_t slot = AllocateTask();
  Task& t = tasks_[slot];
  t.handle = seq.release();
  t.name.assign(name);
  t.runner = &runner;
  Component* definer = t.handle.promise().definer.get();
  t.foreignDefiner = definer && definer != &runner;
  if (st.runnerKey == 0) {
    st.runnerKey = ++runnerSerial_;
    ++runnerCount_;
  }
  t.runnerKey = st.runnerKey;
  t.key = ++taskSerial_;
  st.tasks.push_back(slot);
  if (t.foreignDefiner)
    foreignTasks_.push_back({t.runnerKey, t.key, slot, t.generation, PassOp::CheckDefiner});
  ResumeTask(slot);
  return true;
}

uint32_t Runtime::AllocateTask() {
  uint32_t slot;
  if (!freeTasks_.empty()) {
    slot = freeTasks_.back();
    freeTasks_.pop_back();
  } else {
    slot = static_cast<uint32_t>(tasks_.size());
    tasks_.emplace_back();
  }
  Task& t = tasks_[slot];
  t.free = t.dead = t.running = t.foreignDefiner = false;
  t.kind = WaitKind::None;
  return slot;
}

void Runtime::FreeTask(uint32_t slot) {
  Task& t = tasks_[slot];
  const Sequence::Handle h = t.handle;
  Component* runner = t.runner;
  if (t.kind == WaitKind::Scaled || t.kind == WaitKind::Real) ++staleTimers_;
  t.handle = {};
  t.runner = nullptr;
  t.kind = WaitKind::None;
  t.dead = t.free = true;
  ++t.generation;
  freeTasks_.push_back(slot);
  if (runner) {
    auto& list = StateOf(*runner).tasks;
    auto it = std::find(list.begin(), list.end(), slot);
    if (it != list.end()) list.erase(it);
    if (list.empty()) OnRunnerEmptied(*runner);
  }
  if (h) h.destroy();  // last: the destructors of its locals may call back in
}

// The hot path: resume, then file the next wait.
void Runtime::ResumeTask(uint32_t slot) {
  Task& t = tasks_[slot];
  t.running = true;
  t.kind = WaitKind::None;
  const Sequence::Handle h = t.handle;
  h.promise().wait = {};
  h.resume();  // exceptions land in the promise
  AfterResume(slot);
}

void Runtime::AfterResume(uint32_t slot) {
  // The step may have started sequences and so moved the slots; only indexes stay valid.
  Task& t = tasks_[slot];
  const Sequence::Handle h = t.handle;
  t.running = false;
  if (h.done() || t.dead || !t.runner) [[unlikely]] {
    EndAfterStep(slot);
    return;
  }
  const WaitRequest& w = h.promise().wait;
  const PassEvent e{t.runnerKey, t.key, slot, t.generation, PassOp::Resume};
  // Neither clock runs back, so a wait of no time (or a negative or NaN one) is a frame wait;
  // so is awaiting something that is not a wait.
  const bool timed = (w.kind == WaitKind::Scaled || w.kind == WaitKind::Real) && w.seconds > 0;
  if (!timed && w.kind != WaitKind::EndOfFrame) [[likely]] {
    t.kind = WaitKind::NextFrame;
    frameWaits_.push_back(e);
    return;
  }
  switch (w.kind) {
    case WaitKind::Scaled:
      t.kind = WaitKind::Scaled;
      scaledStaging_.push_back({time_.time() + w.seconds, slot, t.generation});
      break;
    case WaitKind::Real:
      t.kind = WaitKind::Real;
      realStaging_.push_back({time_.realtimeSinceStartup() + w.seconds, slot, t.generation});
      break;
    case WaitKind::EndOfFrame:
      t.kind = WaitKind::EndOfFrame;
      endOfFrameWaits_.push_back(e);
      break;
    default:
      break;
  }
}

void Runtime::EndAfterStep(uint32_t slot) {
  const Sequence::Handle h = tasks_[slot].handle;
  if (h.done()) {
    if (std::exception_ptr err = h.promise().error) {
      std::string hook = "sequence '" + tasks_[slot].name + "'";
      Guarded(tasks_[slot].runner, hook, [&err] { std::rethrow_exception(err); });
    }
  }
  FreeTask(slot);
}

void Runtime::OnRunnerEmptied(Component& runner) {
  ComponentState& st = StateOf(runner);
  if (st.runnerKey == 0) return;
  if (inPass_) {
    if (st.runnerKey == cursorKey_) {  // leaves when its turn ends
      cursorRunner_ = &runner;
      cursorEmptied_ = true;
      return;
    }
    if (st.runnerKey > cursorKey_ && st.runnerKey < passRunnerLimit_) {  // its turn is ahead
      passLeavers_.emplace_back(&runner);
      passLate_.push_back({st.runnerKey, kLastKey, static_cast<uint32_t>(passLeavers_.size() - 1),
                           0, PassOp::Leave});
      std::push_heap(passLate_.begin(), passLate_.end(),
                     [](const PassEvent& a, const PassEvent& b) { return b < a; });
      return;
    }
  }
  emptyRunners_.emplace_back(&runner);
}

void Runtime::BeginSequenceFrame() {
  // Waits begun before this frame may be resumed in it; the ones begun in it wait for the next.
  frameWaitsDue_ = frameWaits_.size();
  const auto later = [](const TimerEntry& a, const TimerEntry& b) { return a.due > b.due; };
  for (const TimerEntry& e : scaledStaging_) {
    scaledTimers_.push_back(e);
    std::push_heap(scaledTimers_.begin(), scaledTimers_.end(), later);
  }
  for (const TimerEntry& e : realStaging_) {
    realTimers_.push_back(e);
    std::push_heap(realTimers_.begin(), realTimers_.end(), later);
  }
  scaledStaging_.clear();
  realStaging_.clear();
  if (staleTimers_ >= kStaleSweep && staleTimers_ * 2 >= scaledTimers_.size() + realTimers_.size())
    DropStaleTimers();
}

void Runtime::DropStaleTimers() {
  const auto stale = [this](const TimerEntry& e) {
    return tasks_[e.slot].generation != e.generation;
  };
  const auto later = [](const TimerEntry& a, const TimerEntry& b) { return a.due > b.due; };
  std::erase_if(scaledTimers_, stale);
  std::erase_if(realTimers_, stale);
  std::make_heap(scaledTimers_.begin(), scaledTimers_.end(), later);
  std::make_heap(realTimers_.begin(), realTimers_.end(), later);
  staleTimers_ = 0;
}

void Runtime::ResumeSequences(bool endOfFrame) {
  passDue_.clear();
  passExtra_.clear();
  passLate_.clear();
  passLeavers_.clear();
  passLeavers_.swap(emptyRunners_);
  if (endOfFrame) {
    passDue_.swap(endOfFrameWaits_);
    endOfFrameWaits_.clear();
  } else {
    passDue_.swap(frameWaits_);
    frameWaits_.clear();
    frameWaits_.append(passDue_.begin() + frameWaitsDue_, passDue_.end());
    passDue_.resize_down(frameWaitsDue_);
    frameWaitsDue_ = 0;
    const auto later = [](const TimerEntry& a, const TimerEntry& b) { return a.due > b.due; };
    const auto take = [&](std::vector<TimerEntry>& heap, double now) {
      while (!heap.empty() && heap.front().due <= now) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const TimerEntry& e = heap.back();
        const Task& t = tasks_[e.slot];
        if (t.generation == e.generation)
          passExtra_.push_back({t.runnerKey, t.key, e.slot, e.generation, PassOp::Resume});
        else if (staleTimers_ > 0)
          --staleTimers_;
        heap.pop_back();
      }
    };
    take(scaledTimers_, time_.time() + kTimeEpsilon);
    take(realTimers_, time_.realtimeSinceStartup() + kTimeEpsilon);
  }
  // Frame waits are pushed in pass order; only waits begun between passes unsort them.
  if (!std::is_sorted(passDue_.begin(), passDue_.end()))
    std::sort(passDue_.begin(), passDue_.end());
  std::erase_if(foreignTasks_,
                [this](const PassEvent& e) { return tasks_[e.slot].generation != e.generation; });
  passExtra_.insert(passExtra_.end(), foreignTasks_.begin(), foreignTasks_.end());
  for (size_t i = 0; i < passLeavers_.size(); ++i) {
    Component* c = passLeavers_[i].get();
    ComponentState* st = c ? RA::State(*c) : nullptr;
    if (st && st->runnerKey != 0 && st->tasks.empty())
      passExtra_.push_back({st->runnerKey, kLastKey, static_cast<uint32_t>(i), 0, PassOp::Leave});
  }
  std::sort(passExtra_.begin(), passExtra_.end());

  inPass_ = true;
  passRunnerLimit_ = runnerSerial_ + 1;  // runners that join during the pass wait for the next
  cursorKey_ = 0;
  cursorRunner_ = nullptr;
  cursorEmptied_ = false;
  const auto lateFirst = [](const PassEvent& a, const PassEvent& b) { return b < a; };
  size_t i = 0, j = 0;
  for (;;) {
    PassEvent e;
    if (j == passExtra_.size() && passLate_.empty()) [[likely]] {
      if (i == passDue_.size()) break;
      // The coroutine frames lie all over the heap: fetch one a few resumes ahead.
      if (i + 6 < passDue_.size())
        __builtin_prefetch(tasks_[passDue_[i + 6].slot].handle.address());
      e = passDue_[i++];
    } else {
      const PassEvent* next = nullptr;
      int from = 0;
      if (i < passDue_.size()) next = &passDue_[i];
      if (j < passExtra_.size() && (!next || passExtra_[j] < *next)) {
        next = &passExtra_[j];
        from = 1;
      }
      if (!passLate_.empty() && (!next || passLate_.front() < *next)) {
        next = &passLate_.front();
        from = 2;
      }
      e = *next;
      if (from == 0) {
        ++i;
      } else if (from == 1) {
        ++j;
      } else {
        std::pop_heap(passLate_.begin(), passLate_.end(), lateFirst);
        passLate_.pop_back();
      }
    }
    if (e.runnerKey != cursorKey_) {
      if (cursorEmptied_) FinishPassGroup();
      cursorKey_ = e.runnerKey;
    }
    RunPassEvent(e);
  }
  if (cursorEmptied_) FinishPassGroup();
  inPass_ = false;
}

void Runtime::RunPassEvent(const PassEvent& e) {
  if (e.op == PassOp::Leave) [[unlikely]] {
    RunLeave(e);
    return;
  }
  Task& t = tasks_[e.slot];
  // A slot whose task ended has a newer generation.
  if (t.generation != e.generation || t.running) return;
  if (t.foreignDefiner) [[unlikely]] {
    if (!t.handle.promise().definer.valid()) {  // ended, whatever it waits for
      t.dead = true;
      FreeTask(e.slot);
      return;
    }
    if (e.op == PassOp::CheckDefiner) return;
  }
  ResumeTask(e.slot);
}

void Runtime::RunLeave(const PassEvent& e) {
  Component* c = passLeavers_[e.slot].get();
  ComponentState* st = c ? RA::State(*c) : nullptr;
  if (!st || st->runnerKey != e.runnerKey) return;
  cursorRunner_ = c;
  if (st->tasks.empty()) cursorEmptied_ = true;
}

void Runtime::FinishPassGroup() {
  if (cursorRunner_) {
    ComponentState* st = RA::State(*cursorRunner_);
    if (st && st->runnerKey == cursorKey_ && st->tasks.empty()) {
      st->runnerKey = 0;
      --runnerCount_;
    }
  }
  cursorRunner_ = nullptr;
  cursorEmptied_ = false;
}

size_t Runtime::runnerCount() const { return runnerCount_; }

void Runtime::EndTasks(Component& runner, std::string_view name, bool all) {
  ComponentState* st = RA::State(runner);
  if (!st) return;
  for (uint32_t s : st->tasks) {
    Task& t = tasks_[s];
    if (!t.dead && (all || t.name == name)) t.dead = true;
  }
  // A running one is freed once it suspends.
  for (size_t i = 0; i < st->tasks.size();) {
    const uint32_t s = st->tasks[i];
    if (tasks_[s].dead && !tasks_[s].running)
      FreeTask(s);  // takes it off the list
    else
      ++i;
  }
}

void Runtime::KillTasks(Component& runner) { EndTasks(runner, {}, true); }

void Runtime::StopSequences(Component& runner, std::string_view name, bool all) {
  EndTasks(runner, name, all);
}

void Runtime::ReleaseTasks(Component& runner) {
  KillTasks(runner);
  ComponentState* st = RA::State(runner);
  if (!st) return;
  for (uint32_t s : st->tasks) {
    Task& t = tasks_[s];
    if (!t.running) continue;
    log_.Error("a sequence's runner was destroyed while the sequence ran");
    t.runner = nullptr;  // freed once it suspends
  }
  st->tasks.clear();
  if (st->runnerKey != 0) {
    st->runnerKey = 0;
    --runnerCount_;
  }
  if (cursorRunner_ == &runner) cursorRunner_ = nullptr;
}

int Runtime::RunningSequenceCount(const Component& runner, std::string_view name) const {
  int n = 0;
  for (uint32_t s : StateOf(runner).tasks) {
    const Task& t = tasks_[s];
    const bool definerGone = t.foreignDefiner && t.handle && !t.handle.promise().definer.valid();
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
