// What a store write costs the frame: SetInt and SetFloat return from memory while the writer
// thread commits behind them. Reports p50, p99 and the worst of single calls, one "frame" of
// four sets at a time, as the game makes them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log.h"
#include "runtime/sqlite_store.h"

namespace {

// Each set call is timed on its own and kept in microseconds, because the benchmark's own clock
// sees only the whole loop. After the run the samples are sorted and read back as percentiles.
template <class SetFn>
void SetLatency(benchmark::State& state, SetFn set) {
  char dir[] = "/tmp/bl-bench-store-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  {
    // The inner block ends before remove_all, so the store is closed before its directory goes.
    // The log is declared first and therefore outlives the store that uses it.
    bl::Log log;
    bl::rt::SqliteStore store(std::string(dir) + "/save.db", log);
    std::vector<double> us;
    // One iteration adds 2000 * 4 = 8000 samples, so five make 40,000, far below the 1,048,576
    // reserved, and the vector does not reallocate during the run.
    us.reserve(1 << 20);
    // Rises with each call, so a key is never set to the value it already holds.
    int32_t value = 0;
    for (auto _ : state) {
      for (int frame = 0; frame < 2000; ++frame) {
        for (const char* key : {"TotalCoins", "UnlockNight", "MyLevel", "SoundVolume"}) {
          const auto t0 = std::chrono::steady_clock::now();
          set(store, key, ++value);
          const auto t1 = std::chrono::steady_clock::now();
          us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        // Outside the timed span: its cost shows in the benchmark's total time but not in the
        // percentiles.
        store.EndFrame();
      }
    }
    std::sort(us.begin(), us.end());
    // Needs sorted samples and rounds the index down: with 40,000 samples, at(0.99) reads index
    // 39,599.
    auto at = [&](double q) {
      return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.back();
    std::string reason;
    // A failed flush marks the run as an error, so latencies of writes that could not be committed
    // do not pass as a result.
    if (!store.Flush(reason)) state.SkipWithError(reason.c_str());
  }
  std::filesystem::remove_all(dir);
}

void BM_SqliteSetIntLatency(benchmark::State& state) {
  SetLatency(state, [](bl::rt::SqliteStore& s, const char* key, int32_t v) { s.SetInt(key, v); });
}
BENCHMARK(BM_SqliteSetIntLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteSetFloatLatency(benchmark::State& state) {
  SetLatency(state, [](bl::rt::SqliteStore& s, const char* key, int32_t v) {
    s.SetFloat(key, static_cast<float>(v) * 0.5f);
  });
}
BENCHMARK(BM_SqliteSetFloatLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteGetInt(benchmark::State& state) {
  char dir[] = "/tmp/bl-bench-store-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  {
    bl::Log log;
    bl::rt::SqliteStore store(std::string(dir) + "/save.db", log);
    store.SetInt("TotalCoins", 5);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("TotalCoins"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteGetInt);

}  // namespace
