// The city's streets as they are drawn: no pavement lies on the asphalt of any street, crossings
// included, and every street is lined with pavement on both sides between its crossings.
#include "scenes/environment.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render.h"
#include "scenes/city_map.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

struct Area {
  float x0, x1, z0, z1;
};

Area Footprint(GameObject& o) {
  const Vec3 p = o.transform().position();
  const Vec3 s = o.GetComponent<MeshRenderer>()->size;
  return {p.x - s.x / 2, p.x + s.x / 2, p.z - s.z / 2, p.z + s.z / 2};
}

bool Overlap(const Area& a, const Area& b) {
  constexpr float kTouch = 0.01f;  // sharing an edge is not lying on it
  return a.x0 < b.x1 - kTouch && b.x0 < a.x1 - kTouch && a.z0 < b.z1 - kTouch &&
         b.z0 < a.z1 - kTouch;
}

TEST(CityStreets, PavementLinesTheStreetsAndNeverLiesOnTheirAsphalt) {
  test::TestEngine eng;
  eng.BuildScene("Day 1",
                 [](Scene& s) { scenes::BuildEnvironmentScene(s, scenes::EnvironmentKind::Day); });
  std::vector<Area> roads, pavement;
  eng.engine().ForEachObject([&](GameObject& o) {
    if (o.name() == "RoadX" || o.name() == "RoadZ") roads.push_back(Footprint(o));
    if (o.name() == "Sidewalk") pavement.push_back(Footprint(o));
  });
  ASSERT_FALSE(roads.empty());
  ASSERT_FALSE(pavement.empty());
  for (const Area& p : pavement)
    for (const Area& r : roads)
      EXPECT_FALSE(Overlap(p, r)) << "pavement at x " << p.x0 << ".." << p.x1 << ", z " << p.z0
                                  << ".." << p.z1;
  // Beside every stretch of street between two crossings, on both sides, some pavement.
  const float edge = scenes::kRoadWidthM / 2 + scenes::kSidewalkWidthM / 2;
  for (int i = scenes::kGridMin; i <= scenes::kGridMax; ++i)
    for (int j = scenes::kGridMin; j < scenes::kGridMax; ++j)
      for (int side : {-1, 1}) {
        const float across = i * scenes::kBlockM + side * edge;
        const float along = (j + 0.5f) * scenes::kBlockM;
        int found = 0;
        for (const Area& p : pavement) {
          if (p.x0 < across && across < p.x1 && p.z0 < along && along < p.z1) ++found;  // along z
          if (p.z0 < across && across < p.z1 && p.x0 < along && along < p.x1) ++found;  // along x
        }
        EXPECT_EQ(found, 2) << "street " << i << ", block " << j << ", side " << side;
      }
}

}  // namespace
}  // namespace bl
