// Lane traffic: one frame of N cars (the argument) driving ring lanes of at most 50 cars each,
// keeping their distance from the car ahead. The frame includes the physics step of their
// kinematic bodies and trigger volumes.
//
// Target: 500 cars at most 0.4 ms a frame, and the cost per car the same at every size.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runtime/runtime.h"
#include "scenes/city_map.h"
#include "scenes/traffic.h"

namespace bl {
namespace {

constexpr int kCarsPerLane = 50;
constexpr float kSpacingM = 20;

void BM_TrafficFrame(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  rt::Runtime runtime;
  Scene& scene = runtime.CreateEmptyScene("Bench");
  GameObject& group = scene.CreateObject("Traffic");
  for (int made = 0, lane = 0; made < cars; ++lane) {
    const int here = std::min(kCarsPerLane, cars - made);
    const float side = std::max(40.0f, here * kSpacingM / 4);
    const Vec3 o{lane * 1200.0f, 0, 0};
    auto l = std::make_shared<scenes::TrafficLane>();
    l->path = std::make_shared<scenes::LanePath>(scenes::MakeLanePath(
        {o, o + Vec3{side, 0, 0}, o + Vec3{side, 0, side}, o + Vec3{0, 0, side}, o}));
    l->loop = true;
    const float len = l->path->length();
    for (int i = 0; i < here; ++i, ++made)
      scenes::AddTrafficCar(scene, group, made, l, len * i / here, 30, MaterialRef{}, "Traffic");
  }
  for (int i = 0; i < 60; ++i) runtime.RunFrame();
  for (auto _ : state) runtime.RunFrame();
  state.counters["per_car"] = benchmark::Counter(
      cars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrafficFrame)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bl
