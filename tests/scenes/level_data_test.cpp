#include "scenes/level_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scenes/city_map.h"

namespace bl::scenes {
namespace {

const std::string kAssets = std::string(BL_SOURCE_DIR) + "/assets";

TEST(LevelFiles, EveryShippedLevelLoadsAndFitsItsRoute) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kAssets + "/levels")) {
    auto result = LoadLevelFile(entry.path().string());
    ASSERT_TRUE(result.level) << result.error;
    const LevelData& L = *result.level;
    LanePath lane = MakeLanePath(L.routeNodes);
    for (const auto& st : L.stops) EXPECT_LE(st.s, lane.length()) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 4 * 7 + 5 + 4 * 5);
}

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
  const char* field;  // what the message must name
};

class MalformedLevel : public ::testing::TestWithParam<BadLevel> {};

TEST_P(MalformedLevel, GivesOneErrorNamingTheFileAndTheField) {
  auto r = ParseLevel(GetParam().json, "x.json");
  ASSERT_FALSE(r.level);
  EXPECT_EQ(r.error.rfind("x.json: ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find(GetParam().field), std::string::npos) << r.error;
}

#define ROUTE R"("route": [[0,0],[0,240]])"
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedLevel,
    ::testing::Values(
        BadLevel{"{not json", "not valid JSON"},
        BadLevel{"[1,2]", "top level"},
        BadLevel{R"({"environment":"Day","index":0,)" ROUTE "}", "'flow'"},
        BadLevel{R"({"flow":"boat","environment":"Day","index":0,)" ROUTE "}", "'flow'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":"0",)" ROUTE "}", "'index'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"route":[[0,0],[10,10]]})", "'route[1]'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,"route":[[0,0]]})", "'route'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE R"(,"stops":[{"kind":"drop","s":"far","final":true}]})",
                 "'stops[0].s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE R"(,"stops":[{"kind":"drop","s":9000,"final":true}]})",
                 "'stops[0].s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE R"(,"stops":[{"kind":"pick","s":50}]})", "'stops'"},
        BadLevel{R"({"flow":"cargo","environment":"Day","index":0,)" ROUTE R"(,"checkpoints":[100]})", "'cargo_point_s'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE R"(,"finish_s":200,"traffic":[{"lane":"up","s":5}]})",
                 "'traffic[0].lane'"},
        BadLevel{R"({"flow":"bus","environment":"Day","index":0,)" ROUTE R"(,"finish_s":200,"tunnels":[{"from":50,"to":40}]})",
                 "'tunnels[0].to'"}));

TEST(LanePath, KeepsRightAndRoundsTurns) {
  LanePath lane = MakeLanePath({{0, 0, 0}, {0, 0, 120}, {120, 0, 120}});
  // Heading +z the lane lies to the right (+x); after the right turn heading +x it lies at -z.
  EXPECT_NEAR(lane.PointAt(10).x, kLaneOffsetM, 1e-3);
  Vec3 end = lane.points.back();
  EXPECT_NEAR(end.z, 120 - kLaneOffsetM, 1e-3);
  EXPECT_NEAR(end.x, 120, 1e-3);
  // Successive points never jump: the corner is an arc, not a kink.
  for (size_t i = 1; i < lane.points.size(); ++i) EXPECT_LT(Distance(lane.points[i], lane.points[i - 1]), 2.5f);
  // Projecting a point on the lane finds its distance again.
  EXPECT_NEAR(lane.Project(lane.PointAt(150)), 150, 0.5);
}

}  // namespace
}  // namespace bl::scenes
