// What a bus level costs headless: one frame of a full level under the autopilot (physics,
// traffic, every component), loading an environment scene with "BusGameScene", and the whole
// of Night level 0 from the load to the completion panel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/bus_game_scene.h"
#include "scenes/environment.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl {
namespace {

using Clock = std::chrono::steady_clock;

void Register(rt::Runtime& rt) {
  using scenes::EnvironmentKind;
  rt.RegisterScene(std::string(scenes_names::Night),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Night); });
  rt.RegisterScene(std::string(scenes_names::Day),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Day); });
  rt.RegisterScene(std::string(scenes_names::BusGameScene),
                   [](Scene& s) { scenes::BuildBusGameScene(s); });
}

void StartLevel(rt::Runtime& rt, int mode, int level) {
  rt.store().SetInt(keys::Mode, mode);
  rt.store().SetInt(keys::MyLevel, level);
  scene_flow::LoadLevelScenes(rt, scene_flow::BusEnvironmentScene(mode).value_or(scenes_names::Day),
                              scenes_names::BusGameScene);
  rt.RunFrame();
}

bool ResultShown() {
  Game_Managar* gm = Game_Managar::Instance.get();
  return gm &&
         (gm->LevelCompletePenal->activeInHierarchy() || gm->LevelFailPenal->activeInHierarchy());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// A level's frame, one per iteration after 10 s of driving; the counter is the median frame.
// Night level 6 (downtown's longest route, its lights and one-way traffic) and Day level 6 (the
// busiest: nineteen traffic cars, four stops, a checkpost and a tunnel).
void BM_BusLevelFrame(benchmark::State& state) {
  rt::Runtime rt;
  Register(rt);
  StartLevel(rt, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  scenes::Autopilot pilot(rt);
  for (int i = 0; i < 600; ++i) {
    pilot.Tick();
    rt.RunFrame();
  }
  std::vector<double> frames;
  frames.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    auto t0 = Clock::now();
    pilot.Tick();
    rt.RunFrame();
    frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  state.counters["median_ms"] = Median(frames);
  state.counters["game_s"] = rt.time().time();
  if (ResultShown()) state.SkipWithError("the level ended inside the measured frames");
}
BENCHMARK(BM_BusLevelFrame)
    ->Args({keys::kBusModeNight, 6})
    ->Args({keys::kBusModeDay, 6})
    ->Iterations(9000)
    ->Unit(benchmark::kMicrosecond);

// An environment scene (its district drawn from its map) and "BusGameScene" (every level group
// built from its file, checked against its map) requested together, applied in one frame (the
// old pair unloaded, the new one built and set up).
void BM_LoadBusLevelScenes(benchmark::State& state) {
  rt::Runtime rt;
  Register(rt);
  const auto env = state.range(0) == keys::kBusModeDay ? scenes_names::Day : scenes_names::Night;
  StartLevel(rt, static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    scene_flow::LoadLevelScenes(rt, env, scenes_names::BusGameScene);
    rt.RunFrame();
  }
  state.counters["objects"] = static_cast<double>(rt.liveObjectCount());
}
BENCHMARK(BM_LoadBusLevelScenes)
    ->Arg(keys::kBusModeNight)
    ->Arg(keys::kBusModeDay)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Night level 0 from the load to the completion panel under the autopilot.
void BM_NightLevel0(benchmark::State& state) {
  double gameSeconds = 0;
  for (auto _ : state) {
    rt::Runtime rt;
    Register(rt);
    StartLevel(rt, keys::kBusModeNight, 0);
    scenes::Autopilot pilot(rt);
    while (!ResultShown() && rt.time().time() < 600) {
      pilot.Tick();
      rt.RunFrame();
    }
    if (!Game_Managar::Instance->LevelCompletePenal->activeInHierarchy())
      state.SkipWithError("Night level 0 was not completed");
    gameSeconds = rt.time().time();
  }
  state.counters["game_s"] = gameSeconds;
}
BENCHMARK(BM_NightLevel0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bl
