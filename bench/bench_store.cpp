// Cost of one store write as the game makes it: a single SetInt, committed and synced.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "runtime/sqlite_store.h"

namespace {

void BM_SqliteSetIntWithCommit(benchmark::State& state) {
  char dir[] = "/tmp/bl-bench-store-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  {
    bl::Log log;
    bl::rt::SqliteStore store(std::string(dir) + "/save.db", log);
    int32_t value = 0;
    for (auto _ : state) store.SetInt("TotalCoins", ++value);
    if (!log.lines().empty()) state.SkipWithError(log.lines().front().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteSetIntWithCommit)->Unit(benchmark::kMicrosecond);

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
