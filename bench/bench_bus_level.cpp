// What a bus level costs headless: one frame of a full level under the autopilot (physics,
// traffic, street life, every component), loading each district with "BusGameScene", and the
// whole of Night level 0 from the load to the completion panel.
//
// Target: the frame of every district's busiest level (level 6; Autumn 6 has the most traffic) at
// most 0.015 ms per 1/60 s of game, 1,000 times real time; bench/peers/stk_headless.sh runs
// Night 6 beside the driving peer for the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/bus_game_scene.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/environment.h"
#include "scenes/street_life.h"
#include "scenes/traffic.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl {
namespace {

using Clock = std::chrono::steady_clock;

void Register(rt::Runtime& rt) {
  using scenes::EnvironmentKind;
  rt.RegisterScene(std::string(scenes_names::Night),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Night); });
  rt.RegisterScene(std::string(scenes_names::Autumn),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Autumn); });
  rt.RegisterScene(std::string(scenes_names::Snow),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Snow); });
  rt.RegisterScene(std::string(scenes_names::Day),
                   [](Scene& s) { scenes::BuildEnvironmentScene(s, EnvironmentKind::Day); });
  rt.RegisterScene(std::string(scenes_names::BusGameScene),
                   [](Scene& s) { scenes::BuildBusGameScene(s); });
  rt.RegisterScene(std::string(scenes_names::GameScene),
                   [](Scene& s) { scenes::BuildCargoGameScene(s); });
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

// What moves in the level being played: traffic cars (its lanes' and the cross streets') and
// people (on the pavements and at the zebras).
struct Crowd {
  int cars = 0, walkers = 0;
};
Crowd CountCrowd(Engine& e) {
  Crowd c;
  e.ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    c.cars += o.GetComponent<scenes::TrafficCar>() != nullptr;
    if (auto* life = o.GetComponent<scenes::StreetLife>())
      c.walkers += static_cast<int>(life->walkers.size());
  });
  return c;
}

// Once before the first measured level: a second of the same level's frames in a runtime of its
// own. A measured run takes a fifth of a second, which on an idle machine ends before the
// processor's clock has come up: it measured the clock's climb more than the frame.
void WarmUp(int mode, int level) {
  static bool warm = false;
  if (warm) return;
  warm = true;
  rt::Runtime rt;
  Register(rt);
  StartLevel(rt, mode, level);
  scenes::Autopilot pilot(rt);
  for (const auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
    pilot.Tick();
    rt.RunFrame();
  }
}

// A level's frame, one per iteration after 10 s of driving; the counter is the median frame.
// Level 6 of each district is its busiest (the most traffic and people, the longest route);
// Night 6 also has downtown's lights and one-way streets.
void BM_BusLevelFrame(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  WarmUp(mode, level);
  rt::Runtime rt;
  Register(rt);
  StartLevel(rt, mode, level);
  scenes::Autopilot pilot(rt);
  for (int i = 0; i < 600; ++i) {
    pilot.Tick();
    rt.RunFrame();
  }
  const Crowd crowd = CountCrowd(rt);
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
  state.counters["cars"] = crowd.cars;
  state.counters["walkers"] = crowd.walkers;
  if (ResultShown()) state.SkipWithError("the level ended inside the measured frames");
}
BENCHMARK(BM_BusLevelFrame)
    ->Args({keys::kBusModeNight, 6})
    ->Args({keys::kBusModeAutumn, 6})
    ->Args({keys::kBusModeSnow, 6})
    ->Args({keys::kBusModeDay, 6})
    ->Iterations(9000)
    ->Unit(benchmark::kMicrosecond);

// A district: its environment scene (drawn from its map) and "BusGameScene" (every level group
// built from its file, checked against its map) requested together, applied in one frame (the
// old pair unloaded, the new one built and set up).
void BM_LoadBusLevelScenes(benchmark::State& state) {
  rt::Runtime rt;
  Register(rt);
  const int mode = static_cast<int>(state.range(0));
  const auto env = scene_flow::BusEnvironmentScene(mode).value_or(scenes_names::Day);
  StartLevel(rt, mode, 0);
  for (auto _ : state) {
    scene_flow::LoadLevelScenes(rt, env, scenes_names::BusGameScene);
    rt.RunFrame();
  }
  state.counters["objects"] = static_cast<double>(rt.liveObjectCount());
}
BENCHMARK(BM_LoadBusLevelScenes)
    ->Arg(keys::kBusModeNight)
    ->Arg(keys::kBusModeAutumn)
    ->Arg(keys::kBusModeSnow)
    ->Arg(keys::kBusModeDay)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The same for the cargo missions: a district with "GameScene" and its twenty missions (cargo
// numbering: 0 Autumn, 1 Snow, 2 Night, 3 Day).
void BM_LoadCargoScenes(benchmark::State& state) {
  rt::Runtime rt;
  Register(rt);
  const int mode = static_cast<int>(state.range(0));
  const auto env = scene_flow::CargoEnvironmentScene(mode).value_or(scenes_names::Day);
  rt.store().SetInt(keys::Mode, mode);
  scene_flow::LoadLevelScenes(rt, env, scenes_names::GameScene);
  rt.RunFrame();
  for (auto _ : state) {
    scene_flow::LoadLevelScenes(rt, env, scenes_names::GameScene);
    rt.RunFrame();
  }
  state.counters["objects"] = static_cast<double>(rt.liveObjectCount());
}
BENCHMARK(BM_LoadCargoScenes)->DenseRange(0, 3)->Iterations(20)->Unit(benchmark::kMillisecond);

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
