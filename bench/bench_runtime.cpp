// Frame dispatch costs of the runtime core, at 10 to 100,000 components (the argument).
//
// Targets, in ns per component and frame at every size: update ≤ 5; a sequence waiting on a
// long timer ≤ 2 (a wait costs nothing until it is due); a resume ≤ 40. The peers in
// bench/peers/ run the same workloads (update, waiting timer, zero-length timer, and update
// with a 0.5 s wait in a loop) in another engine for the ratio.
#include <benchmark/benchmark.h>

#include "platform/sequence.h"
#include "runtime/runtime.h"

namespace bl {
namespace {

class Ticker : public Component {
 public:
  uint64_t ticks = 0;
  void OnUpdate() override { ++ticks; }
};

class Waiter : public Component {
 public:
  uint64_t resumes = 0;
  Sequence Loop() {
    for (;;) {
      ++resumes;
      co_await NextFrame();
    }
  }
  Sequence ZeroWaits() {
    for (;;) {
      ++resumes;
      co_await Wait(0);
    }
  }
};

class Sleeper : public Component {
 public:
  Sequence Sleep() { co_await Wait(1e9); }
};

// An update each frame and a sequence waiting 0.5 s in a loop (the dispatch peer's workload).
class Dispatched : public Component {
 public:
  uint64_t counter = 0;
  void OnUpdate() override { ++counter; }
  Sequence Loop() {
    for (;;) {
      co_await Wait(0.5);
      ++counter;
    }
  }
};

void PerComponent(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10, 100, 1000, 10000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

// Live components with an update, one per object; one frame per iteration.
void BM_UpdateDispatch(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int64_t i = 0; i < state.range(0); ++i) scene.CreateObject("T").AddComponent<Ticker>();
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  PerComponent(state, "per_update");
}
BENCHMARK(BM_UpdateDispatch)->Apply(Sizes);

// One sequence per runner, every one resumed each frame (a frame wait).
void BM_SequenceResume(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto& w = scene.CreateObject("W").AddComponent<Waiter>();
    w.StartSequence("Loop", w.Loop());
  }
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  PerComponent(state, "per_resume");
}
BENCHMARK(BM_SequenceResume)->Apply(Sizes);

// The same through the timer heap: a zero-length wait, due in the next frame.
void BM_SequenceResumeZeroWait(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto& w = scene.CreateObject("W").AddComponent<Waiter>();
    w.StartSequence("ZeroWaits", w.ZeroWaits());
  }
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  PerComponent(state, "per_resume");
}
BENCHMARK(BM_SequenceResumeZeroWait)->Apply(Sizes);

// Sequences waiting on a long timer: what they cost each frame until due.
void BM_SequencesWaiting(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto& s = scene.CreateObject("S").AddComponent<Sleeper>();
    s.StartSequence("Sleep", s.Sleep());
  }
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  PerComponent(state, "per_waiting");
}
BENCHMARK(BM_SequencesWaiting)->Apply(Sizes);

// Update plus a 0.5 s wait in a loop, the starts spread over the first half second.
void BM_Dispatch(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  const int64_t n = state.range(0);
  for (int frame = 0, made = 0; frame < 30; ++frame) {
    for (const int64_t upTo = n * (frame + 1) / 30; made < upTo; ++made) {
      auto& d = scene.CreateObject("D").AddComponent<Dispatched>();
      d.StartSequence("Loop", d.Loop());
    }
    runtime.RunFrame();
  }
  for (auto _ : state) runtime.RunFrame();
  PerComponent(state, "per_component");
}
BENCHMARK(BM_Dispatch)->Apply(Sizes);

// Loading a scene of 10,000 objects (a tree of 100 roots with 99 children each, a component
// on each) and replacing it with an empty one.
void BM_SceneCreateAndDestroy(benchmark::State& state) {
  constexpr int kCount = 10000;
  rt::Runtime runtime;
  runtime.RegisterScene("Big", [](Scene& s) {
    for (int r = 0; r < 100; ++r) {
      auto& root = s.CreateObject("Root");
      root.AddComponent<Ticker>();
      for (int c = 0; c < 99; ++c) s.CreateObject("Child", &root).AddComponent<Ticker>();
    }
  });
  runtime.RegisterScene("Empty", [](Scene&) {});
  for (auto _ : state) {
    runtime.LoadSceneNow("Big");
    runtime.LoadSceneNow("Empty");
  }
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(kCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneCreateAndDestroy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bl
