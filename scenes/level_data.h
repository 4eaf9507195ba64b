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
  std::string name;    // the stop's name, shown while it is the next stop
};

struct RangeData {
  float from = 0, to = 0;
};

struct TrafficData {
  enum class Lane { Oncoming, Ahead } lane = Lane::Oncoming;
  float s = 0;  // where the first car starts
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

// Life along the route beyond the level's own lanes: cars on each cross street at the
// junctions it passes, cars parked by the kerbs, people walking the pavements, zebra crossings.
struct StreetsData {
  int crossCars = 0;  // in all, shared out over the cross streets
  int parkedCars = 0;
  int pedestrians = 0;
  int crossings = 0;
};

struct LevelData {
  std::string file;         // where it was read from, for messages
  std::string flow;         // "bus", "parking" or "cargo"
  std::string environment;  // "Night", "Autumn", "Snow", "Day"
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
  StreetsData streets;
};

// What a level file may hold. Generous for hand-made levels, but finite, so a bad file can
// neither hang the load nor overflow a conversion (docs/level-format.md explains each).
struct LevelLimits {
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static constexpr int kMaxDepth = 8;               // nesting of lists and objects
  static constexpr double kMaxCoordinateM = 10000;  // |x| and |z| of route points and fail zones
  static constexpr double kMaxRouteM = 50000;       // length of the lane along the route
  static constexpr size_t kMaxRoutePoints = 128;
  static constexpr size_t kMaxStops = 32;
  static constexpr size_t kMaxCheckpoints = 128;
  static constexpr size_t kMaxCheckposts = 32;
  static constexpr size_t kMaxTunnels = 32;
  static constexpr size_t kMaxTrafficGroups = 32;
  static constexpr int kMaxCarsPerGroup = 40;
  static constexpr int kMaxCars = 160;  // all traffic groups together
  static constexpr double kMaxSpacingM = 1000;
  static constexpr size_t kMaxObstacles = 512;
  static constexpr double kMaxSideM = 30;
  static constexpr size_t kMaxFailZones = 32;
  static constexpr double kMaxFailZoneM = 500;  // width and depth
  static constexpr int kMaxIndex = 999;
  static constexpr size_t kMaxStopName = 48;
  static constexpr int kMaxCrossCars = 120;
  static constexpr int kMaxParkedCars = 120;
  static constexpr int kMaxPedestrians = 120;
  static constexpr int kMaxCrossings = 12;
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
