// The drawn frames of loading the showroom, in a window (run it on a display, Xvfb will do):
// from the start of the game (build position 0 to the showroom), home from a bus level and back
// from the garage. Each counts the longest frame from the request until 60 frames after it,
// timed from one frame's start to the next (input, game frame, sound, 3D, UI and swap), at
// 1280x720 with the 3D view at full size, each path three times in one window.
//
// Target: no frame of a load longer than 33 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desktop/desktop_app.h"
#include "runtime/runtime.h"
#include "scenes/game_scenes.h"
#include "scenes/startup_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettle = 90;   // frames before a request, for the scene to settle
constexpr int kMeasure = 60;  // frames timed after it
constexpr int kRepeats = 3;

bool ShowroomLoaded(rt::Runtime& rt) {
  for (const std::string& n : rt.scenes().loadedSceneNames())
    if (n == scenes_names::MenuScene) return true;
  return false;
}

struct Loads {
  std::vector<double> longestMs;   // one per load
  std::vector<double> ordinaryMs;  // the settled frames before each request
  std::string error;
};

// Runs one window: `away` leaves the showroom, then (after settling) the showroom is loaded
// again; the first load is the game's own start.
Loads Measure(const std::function<void(rt::Runtime&)>& away, int repeats) {
  Loads out;
  rt::Runtime rt;
  scenes::RegisterGameScenes(rt);
  rt.store().SetInt(keys::QualityIndex, 0);
  rt.store().SetInt(keys::Mode, keys::kBusModeNight);
  rt.store().SetInt(keys::MyLevel, 0);
  rt.scenes().LoadScene(0);

  enum class Phase { Start, Settle, Away, Load } phase = Phase::Start;
  int frames = 0, loaded = -1, done = 0;
  double longest = 0;
  Clock::time_point last{};
  desktop::DesktopOptions d;
  d.width = 1280;
  d.height = 720;
  d.fixedRenderScale = 1;
  // BL_LONG_FRAME_MS=33 prints the parts of every longer frame (BL_PROFILE_PASSES=1: and of its
  // 3D passes).
  if (const char* ms = std::getenv("BL_LONG_FRAME_MS")) {
    d.longFrameMs = std::atof(ms);
    d.profilePasses = std::getenv("BL_PROFILE_PASSES") != nullptr;
    rt.log().SetSink([](const std::string& line) {
      if (line.rfind("desktop: frame ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    });
  }
  d.onFrame = [&](rt::Runtime& r, const desktop::FrameInfo& info) {
    const Clock::time_point now = Clock::now();
    const double ms =
        info.frame == 0 ? 0 : std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    ++frames;
    switch (phase) {
      case Phase::Start:
      case Phase::Load:
        longest = std::max(longest, ms);
        if (loaded < 0 && ShowroomLoaded(r)) loaded = frames;
        if (loaded >= 0 && frames - loaded >= kMeasure) {
          out.longestMs.push_back(longest);
          if (phase == Phase::Load) ++done;
          if (done >= repeats) {
            r.os().Quit();
            return;
          }
          if (d.longFrameMs > 0)
            std::fprintf(stderr, "frame %llu: away from the showroom\n",
                         static_cast<unsigned long long>(info.frame));
          away(r);
          phase = Phase::Away;
          frames = 0;
        }
        break;
      case Phase::Away:
        if (frames >= kSettle) {
          phase = Phase::Settle;
          frames = 0;
        }
        break;
      case Phase::Settle:
        // Back in the showroom's turn: the frames just before the request are ordinary ones.
        out.ordinaryMs.push_back(ms);
        if (frames >= 10) {
          if (d.longFrameMs > 0)
            std::fprintf(stderr, "frame %llu: the showroom is asked for\n",
                         static_cast<unsigned long long>(info.frame));
          scene_flow::LoadSingle(r, scenes_names::MenuScene);
          phase = Phase::Load;
          frames = 0;
          loaded = -1;
          longest = 0;
        }
        break;
    }
  };
  d.quitAfterS = 600;
  desktop::DesktopResult res = desktop::RunDesktopWithResult(rt, d);
  if (res.exitCode != 0 && out.longestMs.empty()) out.error = res.error;
  return out;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void Report(benchmark::State& state, const std::function<void(rt::Runtime&)>& away) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run it under Xvfb: DISPLAY=:N)");
    return;
  }
  Loads loads;
  for (auto _ : state) loads = Measure(away, kRepeats);
  if (!loads.error.empty() || loads.longestMs.size() < 2) {
    state.SkipWithError(loads.error.empty() ? "the window ended early" : loads.error.c_str());
    return;
  }
  // The first is the start of the game; the rest the loads after `away`.
  state.counters["start_longest_ms"] = loads.longestMs.front();
  const std::vector<double> after(loads.longestMs.begin() + 1, loads.longestMs.end());
  state.counters["longest_frame_ms"] = Median(after);
  state.counters["worst_ms"] = *std::max_element(after.begin(), after.end());
  state.counters["ordinary_frame_ms"] = Median(loads.ordinaryMs);
}

void BM_ShowroomWindowFromLevel(benchmark::State& state) {
  Report(state, [](rt::Runtime& r) { scene_flow::LoadBusLevel(r, keys::kBusModeNight); });
}
BENCHMARK(BM_ShowroomWindowFromLevel)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShowroomWindowFromGarage(benchmark::State& state) {
  Report(state, [](rt::Runtime& r) { scene_flow::LoadSingle(r, scenes::scene_ids::Garage); });
}
BENCHMARK(BM_ShowroomWindowFromGarage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bl
