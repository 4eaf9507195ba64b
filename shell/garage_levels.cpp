/*
 * Maps each garage family to its bus levels and its store key, and turns a finished level into
 * unlock progress. LevelCompleted searches the tables through Family and reads and writes progress
 * through UnlockKey, so both switches must keep the same family numbering.
 */
#include "shell/garage_levels.h"

#include "shell/keys.h"

namespace bl::garage_levels {

namespace {

// A level's position in its table is the button index that the unlock keys store, so reordering
// entries changes what saved progress means.
constexpr Level kCareer[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}};
constexpr Level kAirport[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}};
constexpr Level kCheckpoint[] = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}};
// Ten buttons, so the adventure parking's gate at 9 can open.
constexpr Level kCityParking[] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                  {3, 5}, {3, 6}, {4, 0}, {4, 1}, {4, 2}};
constexpr Level kAdventureParking[] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};

}  // namespace

std::span<const Level> Family(int family) {
  switch (family) {
    case 0:
      return kCareer;
    case 1:
      return kAirport;
    case 2:
      return kCheckpoint;
    case 3:
      return kCityParking;
    case 4:
      return kAdventureParking;
    default:
      return {};
  }
}

std::string_view UnlockKey(int family) {
  switch (family) {
    case 0:
      return keys::UnlockCareer;
    case 1:
      return keys::UnlockAirport;
    case 2:
      return keys::UnlockCheckpoint;
    case 3:
      return keys::UnlockParking1;
    case 4:
      return keys::UnlockParking2;
    default:
      return {};
  }
}

void LevelCompleted(Store& store, int busMode, int level) {
  for (int f = 0; f < kFamilies; ++f) {
    const std::span<const Level> levels = Family(f);
    for (size_t i = 0; i < levels.size(); ++i) {
      if (levels[i].busMode != busMode || levels[i].level != level) continue;
      // Parking level {4, 0} is at index 7 of city parking and index 0 of adventure parking, so
      // completing it raises UnlockParking1 to 8 and UnlockParking2 to 1.
      const int next = static_cast<int>(i) + 1;
      // Never lowered, never past the family's last button.
      if (next < static_cast<int>(levels.size()) && store.GetInt(UnlockKey(f)) < next)
        store.SetInt(UnlockKey(f), next);
    }
  }
}

}  // namespace bl::garage_levels
