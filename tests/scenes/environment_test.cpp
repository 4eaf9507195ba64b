// The districts' streets as they are drawn from their maps: no pavement lies on the asphalt of
// any road, crossings included, every road is lined with pavement on both sides between its
// crossings, and nothing solid stands on a road.
#include "scenes/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics.h"
#include "platform/render.h"
#include "runtime/asset_dir.h"
#include "scenes/district_map.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

using scenes::DistrictMap;
using scenes::EnvironmentKind;

// Distance in the ground plane from p to the road's centre line, the line lengthened by half
// the road's width at both ends as the asphalt is.
float ToAsphaltLine(Vec3 p, const DistrictMap& m, const scenes::MapRoad& r) {
  const scenes::MapNode &a = m.nodes[r.from], &b = m.nodes[r.to];
  Vec3 d{b.x - a.x, 0, b.z - a.z};
  const float len = d.Magnitude();
  d = d.Normalized();
  const Vec3 rel{p.x - a.x, 0, p.z - a.z};
  const float t = std::clamp(Dot(rel, d), -r.widthM / 2, len + r.widthM / 2);
  return Distance(rel, d * t);
}

struct Piece {
  Vec3 a, b;  // ends of its centre line
  float width;
};

class DistrictStreets : public ::testing::TestWithParam<EnvironmentKind> {};

TEST_P(DistrictStreets, PavementLinesTheRoadsAndNeverLiesOnTheirAsphalt) {
  const EnvironmentKind kind = GetParam();
  test::TestEngine eng;
  eng.BuildScene("District", [kind](Scene& s) { scenes::BuildEnvironmentScene(s, kind); });
  ASSERT_EQ(eng.ErrorCount(), 0u);
  auto loaded = scenes::LoadDistrictMap(
      scenes::DistrictMapPath(rt::SourceAssetDir(), std::string(scenes::EnvironmentName(kind))));
  ASSERT_TRUE(loaded.map) << loaded.error;
  const DistrictMap& m = *loaded.map;

  std::vector<Piece> pavement;
  std::vector<const GameObject*> solids;
  eng.engine().ForEachObject([&](GameObject& o) {
    if (o.name() == "Sidewalk") {
      const Transform& t = o.transform();
      const Vec3 half = t.forward() * (o.GetComponent<MeshRenderer>()->size.z / 2);
      pavement.push_back(
          {t.position() - half, t.position() + half, o.GetComponent<MeshRenderer>()->size.x});
    }
    if (o.name().rfind("Plot_", 0) == 0 && o.GetComponent<BoxCollider>()) solids.push_back(&o);
  });
  ASSERT_FALSE(pavement.empty());
  for (const Piece& p : pavement) {
    for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      const Vec3 at = p.a + (p.b - p.a) * f;
      for (const auto& r : m.roads)
        ASSERT_GT(ToAsphaltLine(at, m, r), r.widthM / 2 + p.width / 2 - 0.05f)
            << "pavement at " << at.x << ", " << at.z << " on the road from " << m.nodes[r.from].id
            << " to " << m.nodes[r.to].id;
    }
  }
  // Beside the middle of every road that is not a bridge, on both sides, some pavement.
  for (const auto& r : m.roads) {
    if (r.bridge || r.lot) continue;
    const auto &a = m.nodes[r.from], &b = m.nodes[r.to];
    Vec3 d{b.x - a.x, 0, b.z - a.z};
    if (d.Magnitude() < 40) continue;
    d = d.Normalized();
    const Vec3 mid{(a.x + b.x) / 2, 0, (a.z + b.z) / 2};
    for (int side : {-1, 1}) {
      const Vec3 want = mid + Vec3{d.z, 0, -d.x} * (side * (r.widthM / 2 + 2));
      bool found = false;
      for (const Piece& p : pavement) {
        Vec3 ab = p.b - p.a, aw = want - p.a;
        ab.y = aw.y = 0;
        const float t = std::clamp(Dot(aw, ab) / ab.SqrMagnitude(), 0.0f, 1.0f);
        found |= Distance(aw, ab * t) < 0.5f;
      }
      EXPECT_TRUE(found) << "road " << a.id << " to " << b.id << ", side " << side;
    }
  }
  // Buildings stand clear of every road.
  for (const GameObject* o : solids) {
    const Vec3 p = o->transform().position();
    const Vec3 size = o->GetComponent<BoxCollider>()->size;
    for (const auto& r : m.roads)
      EXPECT_GT(ToAsphaltLine(p, m, r), r.widthM / 2 + std::min(size.x, size.z) / 2)
          << "a building at " << p.x << ", " << p.z;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDistrict, DistrictStreets,
                         ::testing::Values(EnvironmentKind::Night, EnvironmentKind::Autumn,
                                           EnvironmentKind::Snow, EnvironmentKind::Day),
                         [](const auto& info) {
                           return std::string(scenes::EnvironmentName(info.param));
                         });

}  // namespace
}  // namespace bl
