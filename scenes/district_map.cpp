/*
 * Reads a JSON street map into a DistrictMap, then answers from it where the ground lies, what is
 * drivable, whether a route follows the roads and which light a lane meets next. Parsing checks
 * field by field, stops at the first bad one and hands out a map only when everything passed, so
 * the later queries use its node indices unchecked. Signals are worked out from the node index and
 * the time alone. Stop lines and hold lines are kept sorted along their lane, and a serial tells
 * callers when a span they kept no longer applies.
 */
#include "scenes/district_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace bl::scenes {

namespace {

using nlohmann::json;

constexpr double kMaxCoordM = 10000;
constexpr size_t kMaxNodes = 4096, kMaxRoads = 8192, kMaxPlots = 8192, kMaxAreas = 256;
constexpr size_t kMaxFileBytes = 4 << 20;

// Thrown by the readers below and caught in ParseDistrictMap, which puts the file name in front;
// `field` is the path within the JSON.
struct FieldError {
  std::string field, what;
};

std::string Fmt(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// Both limits are allowed values, and they are tested as double before narrowing to float. The
// fallback serves only an absent key: a present null or string is still an error.
float Num(const json& obj, const std::string& path, const char* key, double lo, double hi,
          std::optional<double> fallback = std::nullopt) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (fallback) return static_cast<float>(*fallback);
    throw FieldError{path + key, "missing"};
  }
  if (!it->is_number()) throw FieldError{path + key, "expected a number"};
  const double d = it->get<double>();
  if (!std::isfinite(d) || d < lo || d > hi)
    throw FieldError{path + key, "expected a number from " + Fmt(lo) + " to " + Fmt(hi)};
  return static_cast<float>(d);
}

std::string Str(const json& obj, const std::string& path, const char* key,
                std::optional<std::string> fallback = std::nullopt) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (fallback) return *fallback;
    throw FieldError{path + key, "missing"};
  }
  if (!it->is_string()) throw FieldError{path + key, "expected a string"};
  return it->get<std::string>();
}

bool Flag(const json& obj, const std::string& path, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  if (!it->is_boolean()) throw FieldError{path + key, "expected true or false"};
  return it->get<bool>();
}

// Returns a reference into `obj`, which must outlive it, or to the one static empty list, so that
// an absent optional list is looped over zero times.
const json& List(const json& obj, const char* key, bool required, size_t most) {
  static const json kEmpty = json::array();
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) throw FieldError{key, "missing"};
    return kEmpty;
  }
  if (!it->is_array()) throw FieldError{key, "expected a list"};
  if (it->size() > most) throw FieldError{key, "more than " + std::to_string(most) + " entries"};
  return *it;
}

const json& Item(const json& list, size_t i, const char* key) {
  const json& o = list[i];
  if (!o.is_object())
    throw FieldError{std::string(key) + "[" + std::to_string(i) + "]", "expected an object"};
  return o;
}

// Ends in a dot so that a key can follow: At("roads", 3) + "to" names roads[3].to.
std::string At(const char* key, size_t i) {
  return std::string(key) + "[" + std::to_string(i) + "].";
}

// Squared distance from p to the segment ab in the ground plane, and where along it (0..1).
float SegmentDistance2(float px, float pz, const MapNode& a, const MapNode& b, float* along) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // A segment of no length takes t = 0 and measures to a. For a (0, 0), b (10, 0) and p (12, 3), t
  // is 1.2, clamped to 1, and the squared distance is 4 + 9 = 13.
  float t = len2 > 0 ? ((px - a.x) * dx + (pz - a.z) * dz) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  if (along) *along = t;
  const float qx = a.x + dx * t - px, qz = a.z + dz * t - pz;
  return qx * qx + qz * qz;
}

}  // namespace

// The tolerance applies to x and z separately, and the first node in list order that fits is
// taken, not the nearest one.
int DistrictMap::FindNode(float x, float z, float tol) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (std::fabs(nodes[i].x - x) <= tol && std::fabs(nodes[i].z - z) <= tol)
      return static_cast<int>(i);
  return -1;
}

int DistrictMap::RoadBetween(int a, int b) const {
  for (size_t i = 0; i < roads.size(); ++i) {
    const MapRoad& r = roads[i];
    if ((r.from == a && r.to == b) || (!r.oneway && r.from == b && r.to == a))
      return static_cast<int>(i);
  }
  return -1;
}

// In a profile point x holds the map's z and y the height. With points (0, 0) and (100, 10), z =
// 50 gives 5, z = -20 gives 0 and z = 130 gives 10.
float DistrictMap::GroundAt(float, float z) const {
  if (profile.empty()) return 0;
  if (z <= profile.front().x) return profile.front().y;
  for (size_t i = 1; i < profile.size(); ++i) {
    if (z <= profile[i].x) {
      const Vec2 a = profile[i - 1], b = profile[i];
      const float t = b.x > a.x ? (z - a.x) / (b.x - a.x) : 0;
      return a.y + (b.y - a.y) * t;
    }
  }
  return profile.back().y;
}

float DistrictMap::SurfaceAt(float x, float z) const {
  for (const MapRoad& r : roads) {
    if (!r.bridge) continue;
    const MapNode &a = nodes[r.from], &b = nodes[r.to];
    float t = 0;
    // The deck reaches 1 m past the road's edge: 8 m from the centre line for a road 14 m wide. A
    // point beyond either end has t clamped to 0 or 1, which the strict tests refuse, so it rests
    // on the ground.
    const float half = r.widthM / 2 + 1;
    if (SegmentDistance2(x, z, a, b, &t) <= half * half && t > 0 && t < 1)
      return a.y + (b.y - a.y) * t;
  }
  return GroundAt(x, z);
}

bool DistrictMap::OnDrivable(Vec3 p, float margin) const {
  auto on = [&](const MapRoad& r) {
    const float half = r.widthM / 2 + margin;
    return SegmentDistance2(p.x, p.z, nodes[r.from], nodes[r.to], nullptr) <= half * half;
  };
  // Tries the road that matched last before scanning them all. The cached index only changes the
  // cost, never the answer, and the size test covers a map with no roads.
  if (lastRoad_ < roads.size() && on(roads[lastRoad_])) return true;
  for (size_t i = 0; i < roads.size(); ++i) {
    if (on(roads[i])) {
      lastRoad_ = i;
      return true;
    }
  }
  // Areas are boxes aligned with the axes, centred on x, z, with w and d as full sizes; the margin
  // widens them on each side.
  for (const MapArea& a : areas)
    if (std::fabs(p.x - a.x) <= a.w / 2 + margin && std::fabs(p.z - a.z) <= a.d / 2 + margin)
      return true;
  return false;
}

// Fills a local map and moves it into the result at the very end, so any failure leaves `map`
// empty and `error` set. Nodes must be read before roads, which refer to them by id.
MapLoadResult ParseDistrictMap(const std::string& text, const std::string& file) {
  MapLoadResult result;
  if (text.size() > kMaxFileBytes) {
    result.error = file + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return result;
  }
  // With the last argument false, a syntax error yields a discarded value instead of an exception.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    result.error = file + ": not valid JSON";
    return result;
  }
  if (!root.is_object()) {
    result.error = file + ": expected an object at the top level";
    return result;
  }
  DistrictMap m;
  m.file = file;
  try {
    m.district = Str(root, "", "district");
    const json& nodes = List(root, "nodes", true, kMaxNodes);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const json& o = Item(nodes, i, "nodes");
      const std::string p = At("nodes", i);
      MapNode n;
      n.id = Str(o, p, "id");
      // Roads name their ends by id, so a repeated id would make them ambiguous.
      for (const MapNode& other : m.nodes)
        if (other.id == n.id) throw FieldError{p + "id", "'" + n.id + "' is used twice"};
      n.x = Num(o, p, "x", -kMaxCoordM, kMaxCoordM);
      n.z = Num(o, p, "z", -kMaxCoordM, kMaxCoordM);
      n.lights = Flag(o, p, "lights");
      m.nodes.push_back(std::move(n));
    }
    if (m.nodes.size() < 2) throw FieldError{"nodes", "needs at least two nodes"};
    // Turns an id into an index into m.nodes. Every road therefore has valid ends, which SurfaceAt
    // and OnDrivable index with directly.
    auto nodeIndex = [&](const json& o, const std::string& p, const char* key) {
      const std::string id = Str(o, p, key);
      for (size_t k = 0; k < m.nodes.size(); ++k)
        if (m.nodes[k].id == id) return static_cast<int>(k);
      throw FieldError{p + key, "no node '" + id + "'"};
    };
    const json& roads = List(root, "roads", true, kMaxRoads);
    for (size_t i = 0; i < roads.size(); ++i) {
      const json& o = Item(roads, i, "roads");
      const std::string p = At("roads", i);
      MapRoad r;
      r.from = nodeIndex(o, p, "from");
      r.to = nodeIndex(o, p, "to");
      if (r.from == r.to) throw FieldError{p + "to", "a road needs two different ends"};
      r.widthM = Num(o, p, "width", 4, 60, kRoadWidthM);
      r.oneway = Flag(o, p, "oneway");
      r.bridge = Flag(o, p, "bridge");
      r.lot = Flag(o, p, "lot");
      m.roads.push_back(r);
    }
    if (m.roads.empty()) throw FieldError{"roads", "needs at least one road"};
    const json& plots = List(root, "plots", false, kMaxPlots);
    for (size_t i = 0; i < plots.size(); ++i) {
      const json& o = Item(plots, i, "plots");
      const std::string p = At("plots", i);
      MapPlot pl;
      pl.x = Num(o, p, "x", -kMaxCoordM, kMaxCoordM);
      pl.z = Num(o, p, "z", -kMaxCoordM, kMaxCoordM);
      pl.w = Num(o, p, "w", 1, 500);
      pl.d = Num(o, p, "d", 1, 500);
      pl.h = Num(o, p, "h", 0.5, 400, 10.0);
      pl.yawDeg = Num(o, p, "yaw", -360, 360, 0.0);
      pl.kind = Str(o, p, "kind");
      static const char* kKinds[] = {"shop",  "flats", "office",  "house",
                                     "depot", "tower", "station", "park"};
      // A plot must name one of these kinds, while an area takes any string and falls back to
      // "yard".
      if (std::find(std::begin(kKinds), std::end(kKinds), pl.kind) == std::end(kKinds))
        throw FieldError{p + "kind", "unknown kind '" + pl.kind + "'"};
      m.plots.push_back(std::move(pl));
    }
    const json& areas = List(root, "areas", false, kMaxAreas);
    for (size_t i = 0; i < areas.size(); ++i) {
      const json& o = Item(areas, i, "areas");
      const std::string p = At("areas", i);
      MapArea a;
      a.x = Num(o, p, "x", -kMaxCoordM, kMaxCoordM);
      a.z = Num(o, p, "z", -kMaxCoordM, kMaxCoordM);
      a.w = Num(o, p, "w", 1, 1000);
      a.d = Num(o, p, "d", 1, 1000);
      a.kind = Str(o, p, "kind", std::string("yard"));
      m.areas.push_back(std::move(a));
    }
    const json& profile = List(root, "profile", false, 256);
    for (size_t i = 0; i < profile.size(); ++i) {
      const std::string field = "profile[" + std::to_string(i) + "]";
      const json& pt = profile[i];
      if (!pt.is_array() || pt.size() != 2 || !pt[0].is_number() || !pt[1].is_number())
        throw FieldError{field, "expected [z, height]"};
      const double z = pt[0].get<double>(), h = pt[1].get<double>();
      if (!std::isfinite(z) || !std::isfinite(h) || std::fabs(z) > kMaxCoordM || std::fabs(h) > 500)
        throw FieldError{field, "expected z within 10000 m and a height within 500 m"};
      // z must rise strictly, since GroundAt takes the first point at or beyond the z asked for as
      // the end of its slope.
      if (!m.profile.empty() && z <= m.profile.back().x)
        throw FieldError{field, "must lie north of the point before it"};
      m.profile.push_back({static_cast<float>(z), static_cast<float>(h)});
    }
    auto it = root.find("bounds");
    if (it == root.end() || !it->is_object()) throw FieldError{"bounds", "missing"};
    m.minX = Num(*it, "bounds.", "min_x", -kMaxCoordM, kMaxCoordM);
    m.maxX = Num(*it, "bounds.", "max_x", -kMaxCoordM, kMaxCoordM);
    m.minZ = Num(*it, "bounds.", "min_z", -kMaxCoordM, kMaxCoordM);
    m.maxZ = Num(*it, "bounds.", "max_z", -kMaxCoordM, kMaxCoordM);
    if (m.maxX <= m.minX || m.maxZ <= m.minZ)
      throw FieldError{"bounds", "max_x and max_z must lie beyond min_x and min_z"};
    if (root.contains("water_below_z"))
      m.waterBelowZ = Num(root, "", "water_below_z", -kMaxCoordM, kMaxCoordM);
    // Heights wait until here because GroundAt needs the whole profile. SurfaceAt later runs a
    // bridge's deck straight between the heights of its two end nodes, whatever the profile does
    // in between.
    for (size_t i = 0; i < m.nodes.size(); ++i) {
      MapNode& n = m.nodes[i];
      if (n.x < m.minX || n.x > m.maxX || n.z < m.minZ || n.z > m.maxZ)
        throw FieldError{At("nodes", i) + "x", "lies outside the bounds"};
      n.y = m.GroundAt(n.x, n.z);
    }
  } catch (const FieldError& e) {
    result.error = file + ": field '" + e.field + "': " + e.what;
    return result;
  } catch (const json::exception& e) {
    result.error = file + ": " + e.what();
    return result;
  }
  result.map = std::move(m);
  return result;
}

// The path also serves as the file name in every message. The content is read in binary, so no
// line endings are converted before the size check.
MapLoadResult LoadDistrictMap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    MapLoadResult r;
    r.error = path + ": cannot open the map file";
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseDistrictMap(ss.str(), path);
}

std::string DistrictMapPath(const std::string& assetDir, const std::string& environment) {
  std::string env;
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast. "Night" becomes night.
  for (char c : environment) env += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return assetDir + "/maps/" + env + ".json";
}

// Reports the first fault only. An empty route passes, and a single point needs only to be a node.
// The same node twice in a row fails, because the parser admits no road from a node to itself.
RouteCheck CheckRouteOnMap(const std::vector<Vec3>& route, const DistrictMap& map) {
  int prev = -1;
  for (size_t i = 0; i < route.size(); ++i) {
    const int n = map.FindNode(route[i].x, route[i].z);
    const std::string field = "route[" + std::to_string(i) + "]";
    if (n < 0)
      return {field, "(" + Fmt(route[i].x) + ", " + Fmt(route[i].z) + ") is no street node of " +
                         map.file};
    if (prev >= 0 && map.RoadBetween(prev, n) < 0)
      return {field, "no road from " + map.nodes[prev].id + " to " + map.nodes[n].id +
                         " that may be driven that way in " + map.file};
    prev = n;
  }
  return {};
}

namespace {
// fmod by a power of two for x >= 0 at a fraction of its cost (every light, every frame): the
// division, floor and product are exact, and so is the difference (Sterbenz), so the result is
// fmod's to the bit.
double CycleMod(double x, double cycle) {
  // The negated test also catches NaN, so negative, NaN and infinite values all go to fmod.
  if (!(x >= 0) || std::isinf(x)) return std::fmod(x, cycle);
  // For x = 70 and a cycle of 32, floor(2.1875) is 2 and the result is 70 - 64 = 6.
  return x - cycle * std::floor(x / cycle);
}
}  // namespace

namespace {
// The cycle must stay a power of two for CycleMod to be exact. Green plus amber, 15 s, must stay
// below half the cycle, 16 s, or both directions would have the way at once.
constexpr double kCycle = 32, kGreen = 12, kAmber = 3;
// 7 shares no factor with 32, so 32 nodes in a row all get different offsets: 0, 7, 14, 21, 28, 3
// and so on.
double SignalOffset(int node) { return (node * 7) % 32; }
}  // namespace

// Node 1 at 10 s has t = 10 + 7 = 17: red for traffic along x, while traffic along z is half a
// cycle on, at 33 - 32 = 1, and sees green.
Signal SignalAt(const DistrictMap& map, int node, Vec3 approach, double timeS) {
  (void)map;
  const double offset = SignalOffset(node);
  double t = CycleMod(timeS + offset, kCycle);
  // Along x first, then along z.
  if (ApproachAlongZ(approach)) t = CycleMod(t + kCycle / 2, kCycle);
  if (t < kGreen) return Signal::Green;
  if (t < kGreen + kAmber) return Signal::Amber;
  return Signal::Red;
}

// Finds the next change of either phase and stops a microsecond short of it. Node 0 at 5 s has t =
// 5, the next change is at 12, so the answer is 11.999999. The change list must rise and match the
// phases SignalAt uses.
double SignalSteadyUntil(int node, double timeS) {
  // Far more than the rounding of the sums above at any time a game runs.
  constexpr double kMarginS = 1e-6, kLongestS = 1e9;
  const double x = timeS + SignalOffset(node);
  // Written as negations so that NaN also returns `timeS`. LaneLights then holds the signal for an
  // empty time range and works it out again at the next read.
  if (!(x >= 0) || !(x < kLongestS)) return timeS;
  const double t = CycleMod(x, kCycle);
  // Where the phase along x changes, then the one along z (half a cycle later).
  constexpr double kChanges[] = {
      kGreen, kGreen + kAmber, kCycle / 2, kCycle / 2 + kGreen, kCycle / 2 + kGreen + kAmber,
      kCycle};
  for (double c : kChanges)
    if (t < c) return t < c - kMarginS ? timeS + (c - kMarginS - t) : timeS;
  return timeS;
}

std::vector<SignalStop> SignalStopsOn(const LanePath& lane, const DistrictMap& map) {
  std::vector<SignalStop> out;
  if (lane.points.size() < 2) return out;
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    const MapNode& n = map.nodes[i];
    if (!n.lights) continue;
    const Vec3 at{n.x, 0, n.z};
    // The height is dropped from the offset because the node is taken at y = 0 while the lane may
    // already be lifted onto the ground.
    const float s = lane.Project(at);
    Vec3 off = lane.PointAt(s) - at;
    off.y = 0;
    if (off.Magnitude() > 9) continue;  // the lane does not cross here
    // Stop clear of the crossing road.
    float widest = 0;
    for (const MapRoad& r : map.roads)
      if (r.from == static_cast<int>(i) || r.to == static_cast<int>(i))
        widest = std::max(widest, r.widthM);
    // Measured back from the point nearest the node by half the widest road meeting there plus 4
    // m: 7 + 4 = 11 m for a road 14 m wide.
    const float stop = s - (widest / 2 + 4);
    // A line less than 5 m from the lane's start, or before it, is left out.
    if (stop < 5) continue;
    // The direction is read 10 m before the line, so a turn through the junction sways it less; it
    // decides which of the two phases applies.
    Vec3 dir = lane.DirectionAt(stop - 10);
    dir.y = 0;
    out.push_back({stop, static_cast<int>(i), dir.Normalized()});
  }
  // The stops were gathered in node order. NextLight and FindMark both need them in order along
  // the lane.
  std::sort(out.begin(), out.end(),
            [](const SignalStop& a, const SignalStop& b) { return a.s < b.s; });
  return out;
}

// A stop exactly at `fromS` counts as passed. From 100 with a reach of 80, stops at 100, 170 and
// 300 give the one at 170, and the sorted order lets the scan end at the first beyond reach.
LightAhead NextLight(const std::vector<SignalStop>& stops, const DistrictMap& map, float fromS,
                     double timeS, float lookM) {
  for (const SignalStop& st : stops) {
    if (st.s <= fromS) continue;
    if (st.s > fromS + lookM) break;
    return {st.s, SignalAt(map, st.node, st.approach, timeS)};
  }
  return {};
}

namespace {
// The first of `marks` (read by `s`) not at or before `fromS`, as a scan in order finds it, and
// the span of points with the same answer: from the furthest mark before it, to it.
template <typename T, typename S>
MarkSpan FindMark(uint64_t serial, const std::vector<T>& marks, float fromS, S s) {
  // Starts as the span over the whole line and narrows it. Marks at 50, 120 and 200 with fromS =
  // 60 give index 1 and the span [50, 120); past 200 the index equals the count and `to` stays
  // infinite.
  MarkSpan span{serial, marks.size(), 0, -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity()};
  while (span.index < marks.size() && s(marks[span.index]) <= fromS)
    span.from = std::max(span.from, s(marks[span.index++]));
  if (span.index < marks.size()) span.to = s(marks[span.index]);
  return span;
}
uint64_t g_marksSerial = 0;
}  // namespace

// Counts up before returning, so the first serial is 1 and 0 stays free for a span that has found
// nothing yet.
uint64_t NewMarksSerial() { return ++g_marksSerial; }

// Keeps the address of `time`, which must outlive this object and its copies. Each stop starts
// with the empty range [0, 0), so its first read works out the signal and the Green given here is
// never shown.
LaneLights::LaneLights(std::vector<SignalStop> stops, std::shared_ptr<const DistrictMap> map,
                       const Time& time)
    : stops_(std::make_shared<std::vector<Stop>>()),
      map_(std::move(map)),
      time_(&time),
      serial_(NewMarksSerial()) {
  for (const SignalStop& st : stops) stops_->push_back({st, 0, 0, Signal::Green});
}

MarkSpan LaneLights::Find(float fromS) const {
  return FindMark(serial_, *stops_, fromS, [](const Stop& st) { return st.stop.s; });
}

// Returns a default object without a map or stops, which tests false and answers that no light
// lies ahead.
LaneLights LightsAlong(const LanePath& lane, const std::shared_ptr<const DistrictMap>& map,
                       const Time& time) {
  if (!map) return {};
  std::vector<SignalStop> stops = SignalStopsOn(lane, *map);
  if (stops.empty()) return {};
  return LaneLights(std::move(stops), map, time);
}

MarkSpan HoldLines::Find(float fromS) const {
  return FindMark(serial_, lines, fromS, [](const HoldLine& h) { return h.s; });
}

// A line at the same distance as an existing one goes after it. Inserting shifts the later
// indices, so the new serial makes spans kept by callers fail Covers and be searched again.
void HoldLines::Add(float s, std::shared_ptr<const bool> holding) {
  auto at = std::upper_bound(lines.begin(), lines.end(), s,
                             [](float v, const HoldLine& h) { return v < h.s; });
  lines.insert(at, HoldLine{s, std::move(holding)});
  serial_ = NewMarksSerial();
}

// Changes only the heights: `s` and `runs` stay as they were, so distances along the lane do not
// grow with the slopes.
void LiftOntoMap(LanePath& lane, const DistrictMap& map) {
  for (Vec3& p : lane.points) p.y = map.SurfaceAt(p.x, p.z);
}

}  // namespace bl::scenes
