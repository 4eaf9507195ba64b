// The same scripted level played twice ends in exactly the same state: the physics, traffic,
// passengers, autopilot and every timed sequence are deterministic on the fixed frame time; and
// a whole level ends with the same result and store at any frame rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "levels/game_managar.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/scenes/bus_fixture.h"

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

// How a whole level ends: its result, the chances left and every store value.
struct LevelEnd {
  bool completed = false;
  bool failed = false;
  int chances = 0;
  std::map<std::string, int32_t, std::less<>> ints;
  std::map<std::string, float, std::less<>> floats;
};

// Night level 4 from its load to its completion panel under the autopilot, at `hz` frames per
// second, and on until the reward is paid.
LevelEnd PlayToTheEnd(int hz) {
  BusGame g(keys::kBusModeNight, 4, 2, {}, 1.0 / hz);
  g.DriveUntilResult(420);
  LevelEnd end;
  end.completed = g.CompleteShown();
  end.failed = g.FailShown();
  end.chances = g.manager().chances();
  g.eng.RunSeconds(5);
  end.ints = g.eng.store().ints();
  end.floats = g.eng.store().floats();
  return end;
}

TEST(GameDeterminism, AWholeLevelEndsTheSameAtEveryFrameRate) {
  // Physics steps at a fixed rate and the controls are read once a frame, before time advances:
  // the frame rate changes when game code runs, not what it decides.
  const LevelEnd at60 = PlayToTheEnd(60);
  ASSERT_TRUE(at60.completed);
  EXPECT_GT(at60.ints.at(std::string(keys::TotalCoins)), 0);
  for (int hz : {144, 90, 30}) {
    SCOPED_TRACE(hz);
    const LevelEnd other = PlayToTheEnd(hz);
    EXPECT_EQ(other.completed, at60.completed);
    EXPECT_EQ(other.failed, at60.failed);
    EXPECT_EQ(other.chances, at60.chances);
    EXPECT_EQ(other.ints, at60.ints);
    EXPECT_EQ(other.floats, at60.floats);
  }
}

}  // namespace
}  // namespace bl::test
