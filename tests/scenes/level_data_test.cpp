/*
 * Feeds level JSON to the loader and route nodes to the lane builder, and checks what each gives
 * back. Both LoadLevelFile, which takes a path, and ParseLevel, which takes text and a name to
 * blame, return a result holding either a level or an error that names its source. Faulty text
 * goes through one parameterized test fed by two tables, while the count limits are tried from
 * both sides with generated lists. The last tests look at the lane's geometry alone: its offset
 * from the route, its point spacing and how sharply it bends.
 */
#include "scenes/level_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "scenes/city_map.h"

namespace bl::scenes {
namespace {

const std::string kAssets = std::string(BL_SOURCE_DIR) + "/assets";

TEST(LevelFiles, EveryShippedLevelLoadsAndFitsItsRoute) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kAssets + "/levels")) {
    auto result = LoadLevelFile(entry.path().string());
    // An assert, because the next line dereferences the level. The first file that fails to load
    // therefore ends the test, and files after it are not looked at.
    ASSERT_TRUE(result.level) << result.error;
    const LevelData& L = *result.level;
    LanePath lane = MakeLanePath(L.routeNodes);
    // Stops are measured along the lane, not along the route's nodes. A right turn cuts inside its
    // corner, so the lane can be shorter than the route, and a stop near the end could fit one but
    // not the other.
    for (const auto& st : L.stops) EXPECT_LE(st.s, lane.length()) << entry.path();
    ++files;
  }
  // A lower bound of 53 files: adding levels keeps the test passing, losing some fails it. It also
  // catches an empty folder, for which the loop would check nothing.
  EXPECT_GE(files, 4 * 7 + 5 + 4 * 5);
}

// Flow and environment are lowercased in the name. Parking levels carry no environment, so "Day"
// leaves no trace in the third path.
TEST(LevelFiles, PathNamesFollowFlowEnvironmentAndIndex) {
  EXPECT_EQ(LevelFilePath("a", "bus", "Night", 3), "a/levels/bus_night_3.json");
  EXPECT_EQ(LevelFilePath("a", "cargo", "Snow", 0), "a/levels/cargo_snow_0.json");
  EXPECT_EQ(LevelFilePath("a", "parking", "Day", 4), "a/levels/parking_4.json");
}

TEST(LevelFiles, AMissingFileNamesTheFile) {
  auto r = LoadLevelFile("/nonexistent/level.json");
  EXPECT_FALSE(r.level);
  EXPECT_NE(r.error.find("/nonexistent/level.json"), std::string::npos);
}

struct BadLevel {
  const char* json;
  // Matched as a plain substring of the error, so a row may also pin part of the wording, such as
  // the number of passengers left over.
  const char* field;  // what the message must name
};

class MalformedLevel : public ::testing::TestWithParam<BadLevel> {};

// The name "x.json" is only a label for the message, as the text itself is the first argument.
// Searching backwards from position 0 can match only at the very start, which makes that check a
// prefix test.
TEST_P(MalformedLevel, GivesOneErrorNamingTheFileAndTheField) {
  auto r = ParseLevel(GetParam().json, "x.json");
  ASSERT_FALSE(r.level);
  EXPECT_EQ(r.error.rfind("x.json: ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find(GetParam().field), std::string::npos) << r.error;
}

// A macro and not a constant, so that it joins the neighbouring literals into one const char* at
// compile time. It brings no comma of its own; the rows supply it.
#define ROUTE R"("route": [[0,0],[0,240]])"
// The passenger rows follow how many are aboard. Picking up 1 and dropping 2 is blamed on the drop
// itself, 'stops[1].passengers'. Picking up 3 and dropping 2 shows as wrong only once the list has
// ended, so the whole of 'stops' is named, with 1 left aboard.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedLevel,
    ::testing::Values(
        BadLevel{"{not json", "not valid JSON"}, BadLevel{"[1,2]", "top level"},
        BadLevel{R"({"environment":"Day","index":0,)" ROUTE "}", "'flow'"},
        BadLevel{R"({"flow":"boat","environment":"Day","index":0,)" ROUTE "}", "'flow'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":"0",)" ROUTE "}", "'index'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"route":[[0,0],[0,100],[0,50]]})",
                 "'route[2]'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"route":[[0,0],[0,0.5]]})",
                 "'route[1]'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"stops":[{"kind":"pick","s":40,"passengers":1},)"
                 R"({"kind":"drop","s":90,"passengers":2,"final":true}]})",
                 "'stops[1].passengers'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"stops":[{"kind":"pick","s":40,"passengers":3},)"
                 R"({"kind":"drop","s":90,"passengers":2,"final":true}]})",
                 "'stops': 1 passengers never get off"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"finish_s":100,)" ROUTE
                 R"(,"stops":[{"kind":"drop","s":90,"passengers":1}]})",
                 "'stops[0].passengers'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"route":[[0,0]]})", "'route'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"stops":[{"kind":"drop","s":"far","final":true}]})",
                 "'stops[0].s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"stops":[{"kind":"drop","s":9000,"final":true}]})",
                 "'stops[0].s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"stops":[{"kind":"pick","s":50}]})",
                 "'stops'"},
        BadLevel{R"({"flow":"cargo","environment":"Day","index":0,)" ROUTE
                 R"(,"checkpoints":[100]})",
                 "'cargo_point_s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"finish_s":200,"traffic":[{"lane":"up","s":5}]})",
                 "'traffic[0].lane'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE
                 R"(,"finish_s":200,"tunnels":[{"from":50,"to":40}]})",
                 "'tunnels[0].to'"}));

// Numbers that do not fit, and sizes and counts beyond the stated limits: each fails its own
// file with the field named, quickly, and without an overflowing conversion.
#define HEAD R"({"flow":"bus","environment":"Day","index":0,)"
// Starts with a comma and leaves the object open, so it can follow ROUTE and be followed by
// further fields; each row closes the brace itself.
#define FIN R"(,"finish_s":200)"
// The sizes are picked to break different conversions. 1e400 is too large for a double, while 1e39
// fits a double but not a float. The index 4294967296 is 2^32, which would wrap to a valid 0 if
// cut to 32 bits before its range is checked.
INSTANTIATE_TEST_SUITE_P(
    Limits, MalformedLevel,
    ::testing::Values(
        BadLevel{HEAD ROUTE R"(,"stops":[{"kind":"drop","s":1e400,"final":true}]})",
                 "'stops[0].s': number out of range"},
        BadLevel{HEAD ROUTE FIN R"(,"checkpoints":[10,-1e400]})",
                 "'checkpoints[1]': number out of range"},
        BadLevel{HEAD ROUTE R"(,"finish_s":1e39})", "'finish_s'"},
        BadLevel{HEAD R"("route":[[0,0],[0,1e308]]})", "'route[1][1]'"},
        BadLevel{HEAD R"("route":[[0,0],[0,240],[0,120]])" FIN "}", "doubles back"},
        BadLevel{HEAD R"("route":[[0,0],[0,0.5]])" FIN "}", "'route[1]'"},
        BadLevel{HEAD
                 R"("route":[[0,-9000],[0,9000],[9000,9000],[9000,-9000],[0,-9000],[0,9000]])" FIN
                 "}",
                 "'route'"},
        BadLevel{HEAD ROUTE
                 R"(,"stops":[{"kind":"pick","s":0},{"kind":"drop","s":0,"final":true}]})",
                 "'stops[1].s'"},
        BadLevel{HEAD ROUTE FIN R"(,"fail_zones":[{"x":0,"z":0,"width":1.3e8}]})",
                 "'fail_zones[0].width'"},
        BadLevel{HEAD ROUTE FIN R"(,"fail_zones":[{"x":0,"z":0,"depth":-4}]})",
                 "'fail_zones[0].depth'"},
        BadLevel{HEAD ROUTE FIN R"(,"fail_zones":[{"x":1e30,"z":0}]})", "'fail_zones[0].x'"},
        BadLevel{HEAD ROUTE FIN R"(,"obstacles":[{"s":5,"side":1e20}]})", "'obstacles[0].side'"},
        BadLevel{HEAD ROUTE FIN
                 R"(,"traffic":[{"lane":"ahead","s":5,"count":99999999999999999999}]})",
                 "'traffic[0].count'"},
        BadLevel{HEAD ROUTE FIN R"(,"traffic":[{"lane":"ahead","s":5,"spacing":1e300}]})",
                 "'traffic[0].spacing'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":4294967296,)" ROUTE FIN "}",
                 "'index'"},
        BadLevel{HEAD ROUTE FIN R"(,"stops":[[[[[[[[[[1]]]]]]]]]]})", "nested deeper"},
        BadLevel{HEAD ROUTE FIN R"(,"tunnels":[5]})", "'tunnels[0]'"}));

// Joins n copies with commas between them and none at the ends, since JSON allows no trailing
// comma. The caller adds the brackets.
std::string Repeat(const std::string& item, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
  return out;
}

TEST(LevelLimits, CountsBeyondTheLimitsFailFastNamingTheList) {
  const std::string head = HEAD R"("route":[[0,0],[0,240]],"finish_s":200,)";
  struct Row {
    std::string list;
    std::string field;
  };
  // Two different limits apply to traffic. 200 entries are too many for the list, so the list is
  // named. Five entries of 40 make 200 cars, and the blame falls on the fifth, index 4, because
  // the four before it add up to 160, which still loads in the next test.
  const std::vector<Row> rows = {
      {R"("traffic":[)" + Repeat(R"({"lane":"ahead","s":5,"count":40})", 200) + "]", "'traffic'"},
      {R"("traffic":[)" + Repeat(R"({"lane":"ahead","s":5,"count":40})", 5) + "]",
       "'traffic[4].count'"},
      {R"("obstacles":[)" + Repeat(R"({"s":5})", 100000) + "]", "'obstacles'"},
      {R"("tunnels":[)" + Repeat(R"({"from":5,"to":6})", 10000) + "]", "'tunnels'"},
  };
  for (const Row& row : rows) {
    // The long lists are built before the clock starts, so the time is that of joining the text
    // and parsing it. A steady clock is not disturbed by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    auto r = ParseLevel(head + row.list + "}", "x.json");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.level);
    EXPECT_NE(r.error.find(row.field), std::string::npos) << r.error;
    EXPECT_LT(seconds, 2.0) << row.field;
  }
}

// The counterpart of the refusals above: if a limit were tightened by mistake, this level would
// stop loading. Its route is 27000 m long and its traffic comes to 4 x 40 = 160 cars.
TEST(LevelLimits, ALevelAtEveryLimitStillLoads) {
  std::string level = HEAD R"("route":[[0,-9000],[0,9000],[9000,9000]],"finish_s":200,)";
  level +=
      R"("traffic":[)" + Repeat(R"({"lane":"ahead","s":5,"count":40,"spacing":1000})", 4) + "],";
  level += R"("obstacles":[)" + Repeat(R"({"s":5,"side":-30})", 512) + "],";
  level +=
      R"("fail_zones":[)" + Repeat(R"({"x":-10000,"z":10000,"width":500,"depth":1})", 32) + "]}";
  auto r = ParseLevel(level, "x.json");
  ASSERT_TRUE(r.level) << r.error;
  EXPECT_EQ(r.level->traffic.size(), 4u);
  EXPECT_EQ(r.level->obstacles.size(), 512u);
  EXPECT_FLOAT_EQ(r.level->failZones[0].size.x, 500);
}

// Inputs the fuzzer (fuzz/) keeps as regression cases: each one is refused with one error.
TEST(LevelFiles, EveryKeptFuzzCaseIsRefusedWithOneError) {
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(BL_SOURCE_DIR) +
                                                               "/tests/fuzz/level_parser")) {
    auto r = LoadLevelFile(entry.path().string());
    EXPECT_FALSE(r.level) << entry.path();
    EXPECT_NE(r.error.find(entry.path().string() + ": "), std::string::npos) << r.error;
    ++cases;
  }
  // Without this an empty folder would pass unnoticed. A folder that does not exist fails earlier,
  // as the directory iterator throws.
  EXPECT_GT(cases, 0);
}

TEST(LanePath, KeepsRightAndRoundsTurns) {
  LanePath lane = MakeLanePath({{0, 0, 0}, {0, 0, 120}, {120, 0, 120}});
  // Heading +z the lane lies to the right (+x); after the right turn heading +x it lies at -z.
  EXPECT_NEAR(lane.PointAt(10).x, kLaneOffsetM, 1e-3);
  Vec3 end = lane.points.back();
  EXPECT_NEAR(end.z, 120 - kLaneOffsetM, 1e-3);
  EXPECT_NEAR(end.x, 120, 1e-3);
  // Successive points never jump: the corner is an arc, not a kink.
  for (size_t i = 1; i < lane.points.size(); ++i)
    EXPECT_LT(Distance(lane.points[i], lane.points[i - 1]), 2.5f);
  // Projecting a point on the lane finds its distance again.
  EXPECT_NEAR(lane.Project(lane.PointAt(150)), 150, 0.5);
}

TEST(LanePath, RoundsATurnOfAnyAngleSmoothlyAndKeepsRightOfBothLegs) {
  for (float turnDeg : {30.0f, 45.0f, 90.0f, 120.0f}) {
    SCOPED_TRACE(turnDeg);
    const float a = turnDeg * kDegToRad;
    // At 90 degrees this is (1, 0, 0), so the right-hand vector below becomes (0, 0, -1), the same
    // side as in the test above.
    const Vec3 out{std::sin(a), 0, std::cos(a)};  // turned right of +z by the angle
    LanePath lane = MakeLanePath({{0, 0, 0}, {0, 0, 150}, Vec3{0, 0, 150} + out * 150});
    EXPECT_NEAR(lane.points.front().x, kLaneOffsetM, 1e-3);
    // The end lies the lane offset right of the second leg.
    const Vec3 right{out.z, 0, -out.x};
    // The dot product drops the distance travelled along the second leg, leaving only how far the
    // end lies to its side.
    EXPECT_NEAR(Dot(lane.points.back() - Vec3{0, 0, 150}, right), kLaneOffsetM, 1e-2);
    float sharpest = 0;
    // Starts at 2 because a bend needs three points: the direction into the middle one and the
    // direction out of it.
    for (size_t i = 2; i < lane.points.size(); ++i) {
      const Vec3 d0 = (lane.points[i - 1] - lane.points[i - 2]).Normalized();
      const Vec3 d1 = (lane.points[i] - lane.points[i - 1]).Normalized();
      // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
      // std::max would then keep the old value and hide that joint, hence the clamp.
      sharpest = std::max(sharpest, std::acos(std::clamp(Dot(d0, d1), -1.0f, 1.0f)) * kRadToDeg);
      EXPECT_LT(Distance(lane.points[i], lane.points[i - 1]), 2.5f);
    }
    // The limit is per joint, not for the whole turn: the 120 degree corner has to be spread over
    // more than 12 joints to stay under it.
    EXPECT_LT(sharpest, 10) << "a kink in the corner";
  }
}

}  // namespace
}  // namespace bl::scenes
