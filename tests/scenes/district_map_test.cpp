// The district maps: every shipped map loads, a broken one is one error naming the file and the
// field, routes are checked against the roads (one-way streets included), the ground follows the
// profile and the bridges span it; and the shipped levels differ: no two levels of a flow in a
// district share a street sequence, no two cargo missions a loading point, and the districts
// differ in character.
#include "scenes/district_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/asset_dir.h"
#include "scenes/level_data.h"

namespace bl::scenes {
namespace {

// Checks the shipped maps and level files, and the rules of the map loader, without running an
// engine. Shipped maps are loaded from the asset directory, while small maps written as JSON in
// the tests cover the malformed input and the route rules. A load gives either a value or an error
// text, so a result is tested before its value is used. The level tests then lay each route over
// its district's map and compare the levels of one flow with each other.
const std::string kAssets = rt::SourceAssetDir();
const char* kEnvironments[] = {"Night", "Autumn", "Snow", "Day"};

// A map that does not load adds a failure and comes back empty, so the caller goes on without
// reading a missing value.
DistrictMap Shipped(const char* env) {
  MapLoadResult r = LoadDistrictMap(DistrictMapPath(kAssets, env));
  EXPECT_TRUE(r.map) << r.error;
  return r.map ? *r.map : DistrictMap{};
}

TEST(DistrictMaps, EveryEnvironmentHasItsOwnDistrict) {
  // A set drops duplicates: two districts of the same name would leave 3 entries and fail the
  // count of 4.
  std::set<std::string> names;
  for (const char* env : kEnvironments) {
    SCOPED_TRACE(env);
    DistrictMap m = Shipped(env);
    names.insert(m.district);
    EXPECT_GT(m.nodes.size(), 30u);
    EXPECT_FALSE(m.plots.empty());
  }
  EXPECT_EQ(names.size(), 4u);
}

TEST(DistrictMaps, EachDistrictHasItsCharacter) {
  // Adds up the predicate's answers, a true counting as 1. Roads hold their ends as indices into
  // nodes, so the predicate is handed both end nodes as well.
  auto count = [](const DistrictMap& m, auto pred) {
    int n = 0;
    for (const MapRoad& r : m.roads) n += pred(r, m.nodes[r.from], m.nodes[r.to]);
    return n;
  };
  // Both axes must differ by more than 1: (0, 0) to (30, 40) counts, (0, 0) to (0, 50) does not.
  auto diagonal = [](const MapRoad&, const MapNode& a, const MapNode& b) {
    return std::fabs(a.x - b.x) > 1 && std::fabs(a.z - b.z) > 1;
  };
  // Downtown: one-way streets.
  DistrictMap night = Shipped("Night");
  EXPECT_GT(count(night, [](const MapRoad& r, auto&, auto&) { return r.oneway; }), 40);
  // The suburbs: streets off the grid and a one-way ring (the roundabout).
  DistrictMap autumn = Shipped("Autumn");
  EXPECT_GT(count(autumn, diagonal), 20);
  EXPECT_GE(count(autumn,
                  [](const MapRoad& r, auto& a, auto& b) {
                    // Both ends must lie within 40 of the origin, so a one-way street that leads
                    // away from the ring is not counted.
                    return r.oneway && std::hypot(a.x, a.z) < 40 && std::hypot(b.x, b.z) < 40;
                  }),
            8);
  // The hill town: slopes and bridges over lower ground.
  DistrictMap snow = Shipped("Snow");
  // Start the wrong way round so that the first node replaces both.
  float low = 1e9f, high = -1e9f;
  for (const MapNode& n : snow.nodes) {
    low = std::min(low, n.y);
    high = std::max(high, n.y);
  }
  EXPECT_GT(high - low, 5);
  int bridges = 0;
  for (const MapRoad& r : snow.roads) {
    if (!r.bridge) continue;
    ++bridges;
    const MapNode &a = snow.nodes[r.from], &b = snow.nodes[r.to];
    const float mx = (a.x + b.x) / 2, mz = (a.z + b.z) / 2;
    // Measured halfway between the two end nodes: with the surface at 8 there, the ground has to
    // lie below 3.
    EXPECT_LT(snow.GroundAt(mx, mz), snow.SurfaceAt(mx, mz) - 5) << "a bridge over nothing";
  }
  EXPECT_GE(bridges, 2);
  // The waterfront: wide avenues, water and the bus station's yard.
  DistrictMap day = Shipped("Day");
  EXPECT_GT(count(day, [](const MapRoad& r, auto&, auto&) { return r.widthM >= 18; }), 30);
  EXPECT_TRUE(day.waterBelowZ.has_value());
  // Must stop the test here, as front() of an empty vector is undefined.
  ASSERT_FALSE(day.areas.empty());
  EXPECT_EQ(day.areas.front().kind, "station");
}

// One broken map and the text its error has to contain. The quotes are part of that text, so a
// field's path must match to its end.
struct BadMap {
  const char* json;
  const char* field;
};

class MalformedMap : public ::testing::TestWithParam<BadMap> {};

TEST_P(MalformedMap, GivesOneErrorNamingTheFileAndTheField) {
  MapLoadResult r = ParseDistrictMap(GetParam().json, "maps/x.json");
  ASSERT_FALSE(r.map);
  // rfind with position 0 can match only at the very start, so this is a prefix test on the source
  // name.
  EXPECT_EQ(r.error.rfind("maps/x.json: ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find(GetParam().field), std::string::npos) << r.error;
}

// Valid pieces that the cases join with their own commas and braces, so that each case breaks a
// single thing. Both nodes lie well within the bounds of 100 either way.
#define BOUNDS R"("bounds": {"min_x": -100, "max_x": 100, "min_z": -100, "max_z": 100})"
#define NODES R"("nodes": [{"id": "a", "x": 0, "z": 0}, {"id": "b", "x": 0, "z": 50}])"
#define ROADS R"("roads": [{"from": "a", "to": "b"}])"
// Covers broken JSON, missing sections, a repeated id, text for a number, a node outside the
// bounds (500 against 100), a road to an unknown node, a huge width, an unknown plot kind and a
// profile that steps back from 0 to -10. Indices count from zero, so a fault in the second node is
// reported as nodes[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMap,
    ::testing::Values(
        BadMap{"{oops", "not valid JSON"},
        BadMap{R"({)" BOUNDS "," NODES "," ROADS "}", "'district'"},
        BadMap{R"({"district": "d",)" NODES "," ROADS "}", "'bounds'"},
        BadMap{R"({"district": "d",)" BOUNDS "," ROADS "}", "'nodes'"},
        BadMap{R"({"district": "d",)" BOUNDS
               R"(,"nodes": [{"id": "a", "x": 0, "z": 0}, {"id": "a", "x": 5, "z": 0}],)" ROADS "}",
               "'nodes[1].id'"},
        BadMap{R"({"district": "d",)" BOUNDS
               R"(,"nodes": [{"id": "a", "x": 0, "z": 0}, {"id": "b", "x": "far", "z": 0}],)" ROADS
               "}",
               "'nodes[1].x'"},
        BadMap{R"({"district": "d",)" BOUNDS
               R"(,"nodes": [{"id": "a", "x": 0, "z": 0}, {"id": "b", "x": 500, "z": 0}],)" ROADS
               "}",
               "'nodes[1].x'"},
        BadMap{R"({"district": "d",)" BOUNDS "," NODES R"(,"roads": [{"from": "a", "to": "c"}]})",
               "'roads[0].to'"},
        BadMap{R"({"district": "d",)" BOUNDS "," NODES
               R"(,"roads": [{"from": "a", "to": "b", "width": 1e300}]})",
               "'roads[0].width'"},
        BadMap{R"({"district": "d",)" BOUNDS "," NODES "," ROADS
               R"(,"plots": [{"x": 0, "z": 0, "w": 5, "d": 5, "kind": "castle"}]})",
               "'plots[0].kind'"},
        BadMap{R"({"district": "d",)" BOUNDS "," NODES "," ROADS
               R"(,"profile": [[0, 0], [-10, 4]]})",
               "'profile[1]'"}));

TEST(DistrictMaps, AMissingMapNamesTheFile) {
  MapLoadResult r = LoadDistrictMap("/nonexistent/maps/night.json");
  EXPECT_FALSE(r.map);
  EXPECT_NE(r.error.find("/nonexistent/maps/night.json"), std::string::npos);
}

TEST(DistrictMaps, ARouteMustFollowTheRoadsTheWayTheyMayBeDriven) {
  MapLoadResult r = ParseDistrictMap(R"({"district": "d",)" BOUNDS R"(,
      "nodes": [{"id": "a", "x": 0, "z": 0}, {"id": "b", "x": 0, "z": 50},
                {"id": "c", "x": 50, "z": 50}],
      "roads": [{"from": "a", "to": "b"}, {"from": "b", "to": "c", "oneway": true}]})",
                                     "m.json");
  ASSERT_TRUE(r.map) << r.error;
  const DistrictMap& m = *r.map;
  EXPECT_TRUE(CheckRouteOnMap({{0, 0, 0}, {0, 0, 50}, {50, 0, 50}}, m).ok());
  // The first leg runs from c to b, against the one-way street, and the error names the point
  // where the leg ends.
  RouteCheck wrongWay = CheckRouteOnMap({{50, 0, 50}, {0, 0, 50}, {0, 0, 0}}, m);
  EXPECT_EQ(wrongWay.field, "route[1]");
  // Both points are nodes, but no road joins a directly to c.
  RouteCheck noRoad = CheckRouteOnMap({{0, 0, 0}, {50, 0, 50}}, m);
  EXPECT_EQ(noRoad.field, "route[1]");
  // The point (0, 30) lies on the road from a to b, yet a route may only turn or end at nodes.
  RouteCheck offNodes = CheckRouteOnMap({{0, 0, 0}, {0, 0, 30}}, m);
  EXPECT_EQ(offNodes.field, "route[1]");
  // On the road and its margin, not beyond.
  EXPECT_TRUE(m.OnDrivable({6, 0, 25}, 0));
  // These points lie beside the road along x = 0. With a margin of 3, x = 9 is on and x = 12 is
  // not; without one, x = 6 is on. The half width is therefore at least 6 and below 9.
  EXPECT_FALSE(m.OnDrivable({12, 0, 25}, 3));
  EXPECT_TRUE(m.OnDrivable({9, 0, 25}, 3));
}

// The map remembers the road that held the last point; no answer may depend on what was asked
// before (a wide margin, then a narrow one; across roads, junctions and plots).
TEST(DistrictMaps, WhetherAPointIsDrivableDoesNotDependOnTheQuestionsBefore) {
  // Only copied and never asked, so each copy taken from it starts without a remembered road.
  const DistrictMap fresh = Shipped("Night");
  // This one copy gets every question in turn and carries its memory from point to point.
  DistrictMap asked = fresh;
  int on = 0, off = 0;
  // At each point the wide margin is asked first. Beside a road of half width 6, a point 9 from
  // its middle is on with margin 3 and must still be off with margin 0, although the road was just
  // remembered.
  for (float z = fresh.minZ; z <= fresh.maxZ; z += 7.3f)
    for (float x = fresh.minX; x <= fresh.maxX; x += 4.9f)
      for (const float margin : {3.0f, 0.0f}) {
        const Vec3 p{x, 0, z};
        DistrictMap first = fresh;
        const bool expected = first.OnDrivable(p, margin);
        ASSERT_EQ(asked.OnDrivable(p, margin), expected) << x << ", " << z << " margin " << margin;
        (expected ? on : off)++;
      }
  // Both answers have to turn up often, or a map that gave the same answer everywhere would pass.
  EXPECT_GT(on, 100);
  EXPECT_GT(off, 100);
}

// Two legs in a row (either way round) of each level of a flow and district.
std::set<std::vector<int>> StreetSequences(const LevelData& L, const DistrictMap& m) {
  // A route a, b, c, d gives a-b-c and b-c-d, each also reversed, so driving the same streets the
  // other way counts as sharing them. A single leg in common does not. A route of fewer than three
  // nodes gives an empty set.
  std::set<std::vector<int>> out;
  std::vector<int> ids;
  for (const Vec3& p : L.routeNodes) ids.push_back(m.FindNode(p.x, p.z));
  for (size_t i = 2; i < ids.size(); ++i) {
    out.insert({ids[i - 2], ids[i - 1], ids[i]});
    out.insert({ids[i], ids[i - 1], ids[i - 2]});
  }
  return out;
}

TEST(ShippedLevels, NoTwoLevelsOfAFlowInADistrictShareAStreetSequence) {
  struct Group {
    const char* flow;
    const char* env;
    int count;
  };
  std::vector<Group> groups;
  for (const char* env : kEnvironments) {
    groups.push_back({"bus", env, 7});
    groups.push_back({"cargo", env, 5});
  }
  groups.push_back({"parking", "Day", 5});
  for (const Group& g : groups) {
    DistrictMap m = Shipped(g.env);
    // Holds the first level that used each sequence. It starts empty for every group, so a bus and
    // a cargo level may share streets.
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < g.count; ++i) {
      LevelLoadResult r = LoadLevelFile(LevelFilePath(kAssets, g.flow, g.env, i));
      ASSERT_TRUE(r.level) << r.error;
      EXPECT_TRUE(CheckRouteOnMap(r.level->routeNodes, m).ok()) << r.level->file;
      for (const auto& seq : StreetSequences(*r.level, m)) {
        // emplace leaves an existing entry as it is, so the iterator then gives the earlier level
        // for the message.
        auto [it, fresh] = seen.emplace(seq, i);
        if (!fresh && it->second != i)
          ADD_FAILURE() << g.flow << " " << g.env << " levels " << it->second << " and " << i
                        << " share the streets through node " << m.nodes[seq[1]].id;
      }
    }
  }
}

TEST(ShippedLevels, EachCargoMissionOfADistrictLoadsAtItsOwnPlace) {
  for (const char* env : kEnvironments) {
    SCOPED_TRACE(env);
    std::vector<Vec3> bays;
    for (int i = 0; i < 5; ++i) {
      LevelLoadResult r = LoadLevelFile(LevelFilePath(kAssets, "cargo", env, i));
      ASSERT_TRUE(r.level) << r.error;
      ASSERT_TRUE(r.level->cargoPointS);
      // The loading point is stored as a distance along the route. Equal distances on two routes
      // can be different places, so the points themselves are compared.
      const Vec3 bay = MakeLanePath(r.level->routeNodes).PointAt(*r.level->cargoPointS);
      // Looks only at the bays of earlier missions, so each pair is compared once: 10 pairs for 5
      // missions.
      for (size_t k = 0; k < bays.size(); ++k)
        EXPECT_GT(Distance(bay, bays[k]), 50) << "missions " << k << " and " << i;
      bays.push_back(bay);
    }
  }
}

TEST(ShippedLevels, BusLevelsGrowLongerWithMoreStopsAndDenserTrafficAndTheirStopsHaveNames) {
  for (const char* env : kEnvironments) {
    SCOPED_TRACE(env);
    float lastLength = 0;
    size_t lastStops = 0;
    for (int i = 0; i < 7; ++i) {
      LevelLoadResult r = LoadLevelFile(LevelFilePath(kAssets, "bus", env, i));
      ASSERT_TRUE(r.level) << r.error;
      const LevelData& L = *r.level;
      const float length = MakeLanePath(L.routeNodes).length();
      int cars = 0;
      for (const TrafficData& t : L.traffic) cars += t.count;
      // Length has to grow strictly from level to level, while the number of stops may stay the
      // same.
      EXPECT_GT(length, lastLength) << "level " << i;
      EXPECT_GE(L.stops.size(), lastStops) << "level " << i;
      // The cars of all traffic entries together, against a floor that rises by one a level: 2 for
      // level 0, 8 for level 6.
      EXPECT_GE(cars, 2 + i) << "level " << i;
      for (const StopData& st : L.stops) EXPECT_FALSE(st.name.empty()) << "level " << i;
      lastLength = length;
      lastStops = L.stops.size();
    }
  }
}

}  // namespace
}  // namespace bl::scenes
