// Keyboard and controller mapping to the player's vehicle controls, and frame statistics.
#include <gtest/gtest.h>

#include "desktop/frame_stats.h"
#include "desktop/input_map.h"

namespace bl::desktop {
namespace {

TEST(DriveControls, KeysAndPadGiveTheExpectedControls) {
  struct Case {
    const char* what;
    DriveKeys keys;
    VehicleControls want;
    bool active;
  };
  auto keys = [](auto f) {
    DriveKeys k;
    f(k);
    return k;
  };
  const Case cases[] = {
      {"nothing", DriveKeys{}, VehicleControls{}, false},
      {"up drives", keys([](DriveKeys& k) { k.up = true; }), {1, 0, 0, false}, true},
      {"down reverses", keys([](DriveKeys& k) { k.down = true; }), {1, 0, 0, true}, true},
      {"up and down cancel", keys([](DriveKeys& k) { k.up = k.down = true; }), {0, 0, 0, false}, true},
      {"left steers left", keys([](DriveKeys& k) { k.left = true; }), {0, -1, 0, false}, true},
      {"left and right cancel", keys([](DriveKeys& k) { k.left = k.right = true; }), {0, 0, 0, false}, true},
      {"space brakes over throttle", keys([](DriveKeys& k) { k.up = k.brake = true; }), {0, 0, 1, false}, true},
      {"trigger drives partly", keys([](DriveKeys& k) { k.accelTrigger = 0.5f; }), {0.5f, 0, 0, false}, true},
      {"stick inside the dead zone", keys([](DriveKeys& k) { k.stickX = 0.1f; }), VehicleControls{}, false},
      {"stick and key add up to the limit", keys([](DriveKeys& k) { k.stickX = 0.6f; k.right = true; }), {0, 1, 0, false}, true},
  };
  for (const Case& c : cases) {
    bool active = false;
    VehicleControls got = DriveControls(c.keys, active);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(active, c.active) << c.what;
  }
}

TEST(DriveControls, ScancodesMapToTheGameKeys) {
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_UP), Key::Up);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_W), Key::W);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_SPACE), Key::Space);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_H), Key::H);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_ESCAPE), Key::Escape);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_KP_ENTER), Key::Enter);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_Z), Key::Count);
}

TEST(FrameStats, MedianAndPercentileUseNearestRank) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Percentile({}, 95), 0);
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  std::vector<double> v;
  for (int i = 1; i <= 100; ++i) v.push_back(101 - i);
  EXPECT_EQ(Percentile(v, 95), 95);
  EXPECT_EQ(Percentile(v, 100), 100);
  EXPECT_EQ(Percentile(v, 0), 1);
  EXPECT_EQ(Percentile({7}, 95), 7);
}

}  // namespace
}  // namespace bl::desktop
