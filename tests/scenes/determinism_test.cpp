// The same scripted level played twice ends in exactly the same state: the physics, traffic,
// passengers, autopilot and every timed sequence are deterministic on the fixed frame time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl::test {
namespace {

uint64_t Mix(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Plays bus level `level` of `mode` for `frames` frames under the autopilot; hashes every
// object's world pose, active flag and name, and the store's coin balance.
uint64_t PlayAndHash(int mode, int level, int frames) {
  rt::Runtime runtime;
  scenes::RegisterGameScenes(runtime);
  runtime.store().SetInt(keys::Mode, mode);
  runtime.store().SetInt(keys::MyLevel, level);
  scene_flow::LoadBusLevel(runtime, mode);
  scenes::Autopilot pilot(runtime);
  for (int i = 0; i < frames; ++i) {
    pilot.Tick();
    runtime.RunFrame();
  }
  uint64_t h = 1469598103934665603ull;
  runtime.ForEachObject([&](GameObject& o) {
    Vec3 p = o.transform().position();
    Quat q = o.transform().rotation();
    bool active = o.activeInHierarchy();
    h = Mix(h, o.name().data(), o.name().size());
    h = Mix(h, &p, sizeof p);
    h = Mix(h, &q, sizeof q);
    h = Mix(h, &active, sizeof active);
  });
  int32_t coins = runtime.store().GetInt(keys::TotalCoins);
  h = Mix(h, &coins, sizeof coins);
  return h;
}

TEST(GameDeterminism, TheSameLevelPlayedTwiceEndsInTheSameState) {
  // Night level 4: pick-up, checkpost, drop-off, tunnel and traffic, 60 s of play.
  uint64_t first = PlayAndHash(keys::kBusModeNight, 4, 3600);
  uint64_t second = PlayAndHash(keys::kBusModeNight, 4, 3600);
  EXPECT_EQ(first, second);
  // And the hash sees the game moving: a shorter run ends elsewhere.
  EXPECT_NE(first, PlayAndHash(keys::kBusModeNight, 4, 3000));
}

}  // namespace
}  // namespace bl::test
