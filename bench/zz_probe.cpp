// scratch: not committed
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdint>
#include "levels/game_managar.h"
#include "cargo/game_controller.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
namespace bl {
// Folds n bytes into h one at a time. The multiply after each byte makes the order count, and
// passing the result back in as h chains several fields into one hash.
uint64_t Mix(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
uint64_t PlayAndHash(bool cargo, int mode, int level, int frames) {
  rt::Runtime runtime;
  // Scenes must be registered, and mode and level stored, before the load, because the level's
  // set-up reads them from the store.
  scenes::RegisterGameScenes(runtime);
  runtime.store().SetInt(keys::Mode, mode);
  runtime.store().SetInt(keys::MyLevel, level);
  if (cargo) scene_flow::LoadCargoLevel(runtime, mode); else scene_flow::LoadBusLevel(runtime, mode);
  scenes::Autopilot pilot(runtime);
  for (int i = 0; i < frames; ++i) { pilot.Tick(); runtime.RunFrame(); }
  uint64_t h = 1469598103934665603ull;
  runtime.ForEachObject([&](GameObject& o) {
    Vec3 p = o.transform().position(); Quat q = o.transform().rotation();
    bool active = o.activeInHierarchy();
    // Raw bytes are hashed, so the smallest change in a position or rotation gives another result,
    // and so does another order of visiting the objects.
    h = Mix(h, o.name().data(), o.name().size()); h = Mix(h, &p, sizeof p); h = Mix(h, &q, sizeof q); h = Mix(h, &active, sizeof active);
  });
  int32_t coins = runtime.store().GetInt(keys::TotalCoins);
  h = Mix(h, &coins, sizeof coins);
  return h;
}
}
int main() {
  using namespace bl;
  // Each row is the cargo flag, the mode and the level; {1,3,4} plays cargo mode 3, level 4.
  int cases[][3] = {{0,0,0},{0,0,4},{0,0,6},{0,3,2},{0,2,5},{0,1,3},{0,4,1},{1,3,4},{1,0,1}};
  for (auto& c : cases) std::printf("%s mode %d level %d: %016llx\n", c[0] ? "cargo" : "bus", c[1], c[2], (unsigned long long)PlayAndHash(c[0], c[1], c[2], 7200));
}
