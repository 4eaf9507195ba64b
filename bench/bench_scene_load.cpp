// The frames around a scene change, headless: the game frame in which the showroom (the menu
// scene) replaces a bus level, and the garage the showroom, each as the longest of the frames
// from the request until 30 frames after it. Drawing is not included (the desktop's frame report
// has it); models are read and uploaded once, at start.
//
// Target: no frame of a load longer than 33 ms, with room left for drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "scenes/game_scenes.h"
#include "scenes/startup_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl {
namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Makes the request and returns the longest frame until 30 frames after it.
double LongestLoadFrameMs(rt::Runtime& rt, const std::function<void()>& request) {
  request();
  double longest = 0;
  for (int i = 0; i < 31; ++i) {
    const auto t0 = Clock::now();
    rt.RunFrame();
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return longest;
}

void LoadAndBack(benchmark::State& state, const std::function<void(rt::Runtime&)>& away,
                 const std::function<void(rt::Runtime&)>& to) {
  rt::Runtime rt;
  scenes::RegisterGameScenes(rt);
  rt.store().SetInt(keys::Mode, keys::kBusModeNight);
  rt.store().SetInt(keys::MyLevel, 0);
  std::vector<double> longest;
  for (auto _ : state) {
    state.PauseTiming();
    away(rt);
    for (int i = 0; i < 30; ++i) rt.RunFrame();
    state.ResumeTiming();
    longest.push_back(LongestLoadFrameMs(rt, [&] { to(rt); }));
  }
  state.counters["longest_frame_ms"] = Median(longest);
  state.counters["worst_ms"] = *std::max_element(longest.begin(), longest.end());
  state.counters["objects"] = static_cast<double>(rt.liveObjectCount());
}

void ToMenu(rt::Runtime& rt) { scene_flow::LoadSingle(rt, scenes_names::MenuScene); }

// Home from Night level 0 to the showroom.
void BM_ShowroomFromLevel(benchmark::State& state) {
  LoadAndBack(
      state, [](rt::Runtime& rt) { scene_flow::LoadBusLevel(rt, keys::kBusModeNight); }, ToMenu);
}
BENCHMARK(BM_ShowroomFromLevel)->Iterations(10)->Unit(benchmark::kMillisecond);

// Back from the garage to the showroom.
void BM_ShowroomFromGarage(benchmark::State& state) {
  LoadAndBack(
      state, [](rt::Runtime& rt) { scene_flow::LoadSingle(rt, scenes::scene_ids::Garage); },
      ToMenu);
}
BENCHMARK(BM_ShowroomFromGarage)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bl
