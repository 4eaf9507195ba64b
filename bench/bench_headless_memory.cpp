// Peak memory of a headless run, as the command-line player makes it: a SQLite store on a
// temporary file, every scene of the game registered, a level started as the menu starts it
// and driven by the autopilot until its result has settled. The figure is the process's peak
// resident size (getrusage ru_maxrss) after the level, reported as the counter "peak_rss_MB".
// Each run is one iteration in a fresh runtime, bus first, so the cargo figure is the peak over
// both. It has no target of its own: bench/peers/stk_headless.sh prints it beside the driving
// peer's headless peak, measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl {
namespace {

double PeakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

bool Shown(const Ref<GameObject>& panel) { return panel && panel->activeInHierarchy(); }

bool ResultShown() {
  if (Game_Managar* gm = Game_Managar::Instance.get())
    return Shown(gm->LevelCompletePenal) || Shown(gm->LevelFailPenal);
  if (Game_Controller* gc = Game_Controller::instance.get())
    return Shown(gc->CompletePanel) || Shown(gc->FailPanel);
  return false;
}

// One level from its load to 6 s after its result panel; returns whether a result showed.
bool PlayLevel(bool cargo, int mode, int level) {
  char tmpl[] = "/tmp/busline-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  bool shown = false;
  {
    Log storeLog;
    rt::RuntimeConfig config;
    config.store = std::make_unique<rt::SqliteStore>(dir + "/save.db", storeLog);
    rt::Runtime runtime(std::move(config));
    scenes::RegisterGameScenes(runtime);
    rt::UiSystem ui(runtime);
    scenes::Autopilot pilot(runtime);
    pilot.pressButton = [&ui](std::string_view name) { return ui.PressByName(name); };
    runtime.store().SetInt(keys::Mode, mode);
    runtime.store().SetInt(keys::MyLevel, level);
    if (cargo)
      scene_flow::LoadCargoLevel(runtime, mode);
    else
      scene_flow::LoadBusLevel(runtime, mode);
    double settleAt = 1e18;
    while (runtime.time().time() < 600 && runtime.time().time() < settleAt) {
      pilot.Tick();
      runtime.RunFrame();
      if (!shown && ResultShown()) {
        shown = true;
        settleAt = runtime.time().time() + 6;
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return shown;
}

void BM_PeakMemoryAfterNightLevel0(benchmark::State& state) {
  for (auto _ : state)
    if (!PlayLevel(false, keys::kBusModeNight, 0)) state.SkipWithError("no result panel");
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_PeakMemoryAfterNightLevel0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryAfterCargoDayLevel4(benchmark::State& state) {
  for (auto _ : state)
    if (!PlayLevel(true, keys::kCargoModeDay, 4)) state.SkipWithError("no result panel");
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_PeakMemoryAfterCargoDayLevel4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bl
