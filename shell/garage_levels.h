#pragma once
// The garage menu's five level families and the bus levels behind their buttons. A family's
// unlock key holds its highest unlocked button index; it rises as the player completes the
// family's levels, wherever they were started from, so the garage's closed modes open.
//
//   0 career             Night routes 1 to 7          "UnlockCareer"     (opens mode 1 at 4)
//   1 airport            Autumn routes 1 to 7         "UnlockAirport"    (opens mode 2 at 4)
//   2 checkpoint         Snow routes 1 to 7           "UnlockCheckpoint"
//   3 city parking       Day routes 1 to 7, then      "UnlockParking1"   (opens mode 4 at 9)
//                        parking levels 1 to 3
//   4 adventure parking  parking levels 1 to 5        "UnlockParking2"
#include <span>
#include <string_view>

#include "platform/store.h"

namespace bl::garage_levels {

struct Level {
  int busMode;  // the showroom's and bus levels' numbering, 4 the parking levels
  int level;
};

inline constexpr int kFamilies = 5;

// The levels of garage mode `family` in button order; empty for any other number.
std::span<const Level> Family(int family);
// The family's unlock key; empty for any other number.
std::string_view UnlockKey(int family);

// A bus level was completed: every family that holds it opens its next button.
void LevelCompleted(Store& store, int busMode, int level);

}  // namespace bl::garage_levels
