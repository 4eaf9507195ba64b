// Frame dispatch costs of the runtime core.
#include <benchmark/benchmark.h>

#include "platform/sequence.h"
#include "runtime/runtime.h"

namespace bl {
namespace {

constexpr int kCount = 10000;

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
};

// 10,000 live components with an update, one per object; one frame per iteration.
void BM_UpdateDispatch(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int i = 0; i < kCount; ++i) scene.CreateObject("T").AddComponent<Ticker>();
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  state.counters["per_update"] = benchmark::Counter(
      static_cast<double>(kCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDispatch)->Unit(benchmark::kMicrosecond);

// 10,000 sequences on 10,000 runners, every one resumed each frame.
void BM_SequenceResume(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int i = 0; i < kCount; ++i) {
    auto& w = scene.CreateObject("W").AddComponent<Waiter>();
    w.StartSequence("Loop", w.Loop());
  }
  runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  state.counters["per_resume"] = benchmark::Counter(
      static_cast<double>(kCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequenceResume)->Unit(benchmark::kMicrosecond);

// 10,000 sequences waiting on a long timer: the cost of checking them each frame.
class Sleeper : public Component {
 public:
  Sequence Sleep() { co_await Wait(1e9); }
};

void BM_SequencesWaiting(benchmark::State& state) {
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  for (int i = 0; i < kCount; ++i) {
    auto& s = scene.CreateObject("S").AddComponent<Sleeper>();
    s.StartSequence("Sleep", s.Sleep());
  }
  for (auto _ : state) runtime.RunFrame();
  state.counters["per_waiting"] = benchmark::Counter(
      static_cast<double>(kCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequencesWaiting)->Unit(benchmark::kMicrosecond);

// Loading a scene of 10,000 objects (a tree of 100 roots with 99 children each, a component
// on each) and replacing it with an empty one.
void BM_SceneCreateAndDestroy(benchmark::State& state) {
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
