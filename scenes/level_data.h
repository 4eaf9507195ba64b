#pragma once
// Level files (assets/levels/*.json): where a level's route runs and what stands along it.
// Features are placed by their distance `s` in metres along the route's lane, so the files stay
// small and every feature sits on the road.
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace bl::scenes {

struct StopData {
  enum class Kind { Pick, Drop } kind = Kind::Pick;
  float s = 0;
  int passengers = 1;
  bool final = false;  // drop-offs: the level is won when these passengers have left
};

struct RangeData {
  float from = 0, to = 0;
};

struct TrafficData {
  enum class Lane { Oncoming, Ahead } lane = Lane::Oncoming;
  float s = 0;         // where the first car starts
  int count = 1;
  float spacingM = 40;
  float speedKmh = 30;
};

struct ObstacleData {  // parking cones and barriers, tagged "Col"
  float s = 0;
  float side = 0;  // metres right of the lane centre (negative: left)
};

struct FailZoneData {
  Vec3 position;
  Vec3 size{10, 4, 10};
};

struct LevelData {
  std::string file;          // where it was read from, for messages
  std::string flow;          // "bus", "parking" or "cargo"
  std::string environment;   // "Night", "Autumn", "Snow", "Day"
  int index = 0;
  std::vector<Vec3> routeNodes;  // world positions of the grid nodes the route passes
  float startS = 10;
  std::vector<StopData> stops;
  std::vector<float> checkpoints;  // bus: the guidance chain; cargo: the route after loading
  std::optional<float> cargoPointS;
  std::vector<float> checkposts;
  std::vector<RangeData> tunnels;
  std::vector<TrafficData> traffic;
  std::vector<ObstacleData> obstacles;
  std::vector<FailZoneData> failZones;
  std::optional<float> finishS;
};

struct LevelLoadResult {
  std::optional<LevelData> level;
  std::string error;  // "assets/levels/x.json: field 'stops[1].s': expected a number"
};

// Reads one level file. Never throws: a missing or malformed file gives an error naming the
// file and the field.
LevelLoadResult LoadLevelFile(const std::string& path);
LevelLoadResult ParseLevel(const std::string& jsonText, const std::string& fileNameForMessages);

// assets/levels/<flow>_<environment>_<index>.json, e.g. bus_night_0.json, parking_3.json.
std::string LevelFilePath(const std::string& assetDir, const std::string& flow,
                          const std::string& environment, int index);

}  // namespace bl::scenes
