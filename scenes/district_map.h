#pragma once
// District maps (assets/maps/<environment>.json): the streets of one environment as data. The
// environment scene draws them, the level builders check their routes against them and lift
// their lanes onto the ground, and the level watches that the player stays on them.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/time.h"
#include "scenes/city_map.h"

namespace bl::scenes {

struct MapNode {
  std::string id;
  float x = 0, z = 0;
  float y = 0;          // ground height here (filled in from the terrain when loaded)
  bool lights = false;  // a junction with traffic lights
};

struct MapRoad {
  int from = 0, to = 0;  // node indices
  float widthM = kRoadWidthM;
  bool oneway = false;  // drivable from `from` to `to` only
  bool bridge = false;  // a deck between its ends, whatever the ground below does
  bool lot = false;     // a paved yard (bus station, car park): no pavements, no centre line
};

// Building plots: the desktop places a model by the kind's name.
struct MapPlot {
  float x = 0, z = 0, w = 10, d = 10, h = 10, yawDeg = 0;
  std::string kind;  // "shop", "flats", "office", "house", "depot", "tower", "station", "park"
};

// A paved area that is drivable beside the roads (the bus station's bays, a car park).
struct MapArea {
  float x = 0, z = 0, w = 10, d = 10;
  std::string kind;
};

struct DistrictMap {
  std::string file;
  std::string district;  // "downtown", ...
  std::vector<MapNode> nodes;
  std::vector<MapRoad> roads;
  std::vector<MapPlot> plots;
  std::vector<MapArea> areas;
  // Ground height by z: points (z, height) joined by straight slopes, level beyond the ends.
  std::vector<Vec2> profile;
  // The closed edge of the district: nothing is drivable beyond it.
  float minX = -500, maxX = 500, minZ = -500, maxZ = 500;
  std::optional<float> waterBelowZ;  // the waterfront: water south of this line

  int FindNode(float x, float z, float toleranceM = 0.5f) const;
  // The road from node a to node b that may be driven that way, or -1.
  int RoadBetween(int a, int b) const;
  float GroundAt(float x, float z) const;  // the terrain alone
  // Where a wheel rests: a bridge's deck over the ground it spans, else the ground.
  float SurfaceAt(float x, float z) const;
  // On a road (within its half width and `marginM`), at a junction or in a paved area.
  bool OnDrivable(Vec3 p, float marginM) const;

 private:
  // The road that held the last point asked about: a vehicle stays on one for many frames.
  mutable size_t lastRoad_ = 0;
};

struct MapLoadResult {
  std::optional<DistrictMap> map;
  std::string error;  // "assets/maps/night.json: field 'roads[3].to': no node 'c9'"
};

MapLoadResult ParseDistrictMap(const std::string& jsonText, const std::string& fileForMessages);
MapLoadResult LoadDistrictMap(const std::string& path);
// assets/maps/<environment, lower case>.json
std::string DistrictMapPath(const std::string& assetDir, const std::string& environment);

// Whether a level's route runs along the map's roads, each leg the way it may be driven: an
// empty field when it does, else the route point and what is wrong there.
struct RouteCheck {
  std::string field, what;
  bool ok() const { return field.empty(); }
};
RouteCheck CheckRouteOnMap(const std::vector<Vec3>& routeNodes, const DistrictMap& map);
// Traffic lights: at a junction with lights the traffic along x and the traffic along z take
// turns (12 s green, 3 s amber, 17 s red, so both ways stand at red for a second at each change
// and the junction clears), each junction a few seconds out of step with the next.
enum class Signal { Green, Amber, Red };
Signal SignalAt(const DistrictMap& map, int node, Vec3 approach, double timeS);
// A time up to which neither phase of `node` changes from what it shows at `timeS` (a little
// short of its next change; `timeS` itself when that is too close to tell or the time is odd).
double SignalSteadyUntil(int node, double timeS);
// Which of a junction's two phases an approach waits on (ways in along z, or along x): every
// approach of a node with the same answer sees the same signal.
inline bool ApproachAlongZ(Vec3 approach) { return std::fabs(approach.z) > std::fabs(approach.x); }

// Where a lane meets lit junctions: the stop line before each (distance along the lane), the
// junction and the way the lane comes in.
struct SignalStop {
  float s = 0;
  int node = 0;
  Vec3 approach;
};
std::vector<SignalStop> SignalStopsOn(const LanePath& lane, const DistrictMap& map);
// The first stop line beyond `fromS` (within `lookM`) and its light at `timeS`; s < 0 when
// there is none.
struct LightAhead {
  float s = -1;
  Signal signal = Signal::Green;
  // Whether it holds a vehicle `speedMps` fast: red, or amber with room to stop at `decelMps2`.
  bool Holds(float fromS, float speedMps, float decelMps2) const {
    if (s < 0 || signal == Signal::Green) return false;
    if (signal == Signal::Red) return true;
    // Amber: stop when there is room to, else go on through.
    return s - fromS > speedMps * speedMps / (2 * decelMps2) + 1;
  }
};
LightAhead NextLight(const std::vector<SignalStop>& stops, const DistrictMap& map, float fromS,
                     double timeS, float lookM = 80);

// Where a point along a lane stands among marks along it (stop lines, hold lines): the first mark
// not at or before it (its index, the count when none) and the points that share that answer,
// [from, to). A caller that moves a little at a time keeps one and searches only when it leaves.
struct MarkSpan {
  uint64_t of = 0;   // the serial of the marks it is of (0: none)
  size_t count = 0;  // how many there were
  size_t index = 0;
  float from = 0, to = -1;  // empty until found
  bool Covers(uint64_t marks, size_t n, float at) const {
    return marks == of && n == count && at >= from && at < to;
  }
};
// A serial for a set of marks, never given twice (so no span is taken for another's).
uint64_t NewMarksSerial();

// The lights along one lane read at the game time of the moment asked: NextLight's answers. The
// cars of a lane ask every frame, each from its own place, so each keeps its span to the next
// stop line, and each light's signal is kept for the moment it was worked out for. Copies share
// their stops. Empty (false) where the lane meets no lights.
class LaneLights {
 public:
  LaneLights() = default;
  LaneLights(std::vector<SignalStop> stops, std::shared_ptr<const DistrictMap> map,
             const Time& time);
  explicit operator bool() const { return stops_ != nullptr; }
  LightAhead operator()(float fromS) const {
    MarkSpan span;
    return Next(fromS, span);
  }
  // The same from `span` (kept by the caller between calls).
  LightAhead Next(float fromS, MarkSpan& span, float lookM = 80) const {
    if (!stops_) return {};
    if (!span.Covers(serial_, stops_->size(), fromS)) span = Find(fromS);
    if (span.index == span.count || span.to > fromS + lookM) return {};
    return {span.to, SignalOf(span.index)};
  }

 private:
  struct Stop {
    SignalStop stop;
    double from, until;  // the moments `signal` holds for, [from, until) (none at first)
    Signal signal;
  };
  MarkSpan Find(float fromS) const;
  Signal SignalOf(size_t i) const {
    Stop& st = (*stops_)[i];
    const double now = time_->time();
    if (!(now >= st.from && now < st.until)) {
      st.signal = SignalAt(*map_, st.stop.node, st.stop.approach, now);
      st.from = now;
      st.until = SignalSteadyUntil(st.stop.node, now);
    }
    return st.signal;
  }
  std::shared_ptr<std::vector<Stop>> stops_;  // in order along the lane
  std::shared_ptr<const DistrictMap> map_;
  const Time* time_ = nullptr;
  uint64_t serial_ = 0;
};
// The lights of `lane` on `map` (empty without a map or where it meets none).
LaneLights LightsAlong(const LanePath& lane, const std::shared_ptr<const DistrictMap>& map,
                       const Time& time);

// Lines along a lane where traffic must wait while something else has the way: a junction's
// cross traffic, people on a zebra crossing. Whoever keeps the rules sets `holding` each frame.
struct HoldLine {
  float s = 0;
  std::shared_ptr<const bool> holding;
};
struct HoldLines {
  std::vector<HoldLine> lines;  // in order along the lane (Add keeps it so)
  // The first line beyond `fromS` (within `lookM`) that holds now, or a negative value.
  float Next(float fromS, float lookM = 80) const {
    MarkSpan span;
    return Next(fromS, span, lookM);
  }
  // The same from `span` (kept by the caller between calls): a car passes a line every few
  // hundred frames.
  float Next(float fromS, MarkSpan& span, float lookM = 80) const {
    if (!span.Covers(serial_, lines.size(), fromS)) span = Find(fromS);
    if (span.index == span.count || span.to > fromS + lookM) return -1;  // none in reach
    for (size_t i = span.index; i < lines.size(); ++i) {
      const HoldLine& h = lines[i];
      if (h.s <= fromS) continue;
      if (h.s > fromS + lookM) break;
      if (h.holding && *h.holding) return h.s;
    }
    return -1;
  }
  MarkSpan Find(float fromS) const;
  void Add(float s, std::shared_ptr<const bool> holding);

 private:
  uint64_t serial_ = NewMarksSerial();  // a new one at every Add
};

// Lifts a lane built on the flat onto the map's ground and bridges.
void LiftOntoMap(LanePath& lane, const DistrictMap& map);

}  // namespace bl::scenes
