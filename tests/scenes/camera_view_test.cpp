// The follow camera in real levels: the bus low in the picture with the road ahead, the aim
// running further ahead with speed, the framings stepping round, and over a whole autopilot
// level no scenery between the camera and the bus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/hud_builder.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

FollowCamera& DriveCamera(BusGame& g) {
  GameObject* cam = g.eng.engine().Find("DriveCam");
  EXPECT_NE(cam, nullptr);
  return *cam->GetComponent<FollowCamera>();
}

// Degrees the direction to `p` lies below the camera's line of sight.
float DegreesBelowSight(const Transform& cam, Vec3 p) {
  Vec3 d = (p - cam.position()).Normalized();
  return std::asin(std::clamp(-Dot(d, cam.up()), -1.0f, 1.0f)) * kRadToDeg;
}

TEST(FollowCameraView, TheBusSitsLowInThePictureAndTheAimRunsAheadWithSpeed) {
  BusGame g(keys::kBusModeDay, 2);
  FollowCamera& cam = DriveCamera(g);
  GameObject& bus = *g.manager().PlayerBus;
  g.eng.RunSeconds(2);
  const Transform& t = cam.transform();
  // The bus's middle below the centre of a 60° picture, its roof within it.
  EXPECT_GT(DegreesBelowSight(t, bus.transform().position() + Vec3::Up() * 1.5f), 3);
  EXPECT_LT(DegreesBelowSight(t, bus.transform().position() + Vec3::Up() * 3.1f), 30);
  // The line of sight meets the road ahead of the bus, and further ahead at speed.
  auto aimAhead = [&] {
    const Vec3 o = t.position(), f = t.forward();
    const float along = f.y < -1e-3f ? (bus.transform().position().y - o.y) / f.y : 1e4f;
    return Dot(o + f * along - bus.transform().position(), bus.transform().forward());
  };
  const float standing = aimAhead();
  EXPECT_GT(standing, 5);
  VehicleControls go;
  go.throttle = 1;
  g.eng.engine().vehicles().overrideControls = go;
  g.eng.RunSeconds(5);
  ASSERT_GT(bus.GetComponent<VehicleController>()->speedKmh(), 20);
  EXPECT_GT(aimAhead(), standing + 4);
}

TEST(FollowCameraView, TheCameraButtonStepsThroughThreeFramings) {
  BusGame g(keys::kBusModeDay, 2);
  FollowCamera& cam = DriveCamera(g);
  GameObject* button = g.eng.engine().Find(scenes::hud_names::Camera);
  ASSERT_NE(button, nullptr);
  g.eng.RunSeconds(1);
  std::vector<float> distances;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cam.framing(), i % 3);
    distances.push_back((cam.transform().position() - cam.AnchorPoint()).Magnitude());
    button->GetComponent<DashboardButton>()->Click();
    g.eng.RunSeconds(2);
  }
  // Each framing stands at its own distance; round again, the first.
  EXPECT_GT(std::fabs(distances[0] - distances[1]), 2);
  EXPECT_GT(std::fabs(distances[1] - distances[2]), 2);
  EXPECT_NEAR(distances[3], distances[0], 0.5f);
}

// A ray from `from` to `to` through a static solid box (slab test in the box's frame).
bool ThroughBox(const BoxCollider& box, Vec3 from, Vec3 to) {
  const Transform& t = box.transform();
  const Vec3 scale = t.lossyScale();
  const Quat inv = t.rotation().Inverse();
  const Vec3 centre =
      t.position() +
      t.rotation() * Vec3{box.center.x * scale.x, box.center.y * scale.y, box.center.z * scale.z};
  const Vec3 half{std::fabs(box.size.x * scale.x) / 2, std::fabs(box.size.y * scale.y) / 2,
                  std::fabs(box.size.z * scale.z) / 2};
  const Vec3 o = inv * (from - centre), d = inv * (to - from);
  float lo = 0, hi = 1;
  const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(da[i]) < 1e-9f) {
      if (std::fabs(oa[i]) > ha[i]) return false;
      continue;
    }
    float a = (-ha[i] - oa[i]) / da[i], b = (ha[i] - oa[i]) / da[i];
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    if (lo > hi) return false;
  }
  return true;
}

class SceneryBetween : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SceneryBetween, NoSceneryStandsBetweenTheCameraAndTheBusOverAWholeLevel) {
  BusGame g(GetParam().first, GetParam().second);
  FollowCamera& cam = DriveCamera(g);
  std::vector<const BoxCollider*> scenery;
  g.eng.engine().ForEachObject([&](GameObject& o) {
    const auto* box = o.GetComponent<BoxCollider>();
    if (box && !box->isTrigger && !o.GetComponentInParent<RigidBody>()) scenery.push_back(box);
  });
  ASSERT_GT(scenery.size(), 20u);
  int frames = 0, blocked = 0;
  std::string first;
  const double end = g.eng.time().time() + 400;
  while (g.eng.time().time() < end && !g.CompleteShown() && !g.FailShown()) {
    g.pilot.Tick();
    g.eng.RunFrame();
    if (!cam.isLive() || g.eng.engine().mainCamera() != cam.gameObject().GetComponent<Camera>())
      continue;
    ++frames;
    const Vec3 eye = cam.transform().position(), bus = cam.AnchorPoint();
    for (const BoxCollider* box : scenery) {
      if (!box->isLive() || !ThroughBox(*box, eye, bus)) continue;
      if (++blocked == 1)
        first = box->gameObject().name() + " at " + std::to_string(g.eng.time().time()) + " s";
      break;
    }
  }
  EXPECT_GT(frames, 600);
  EXPECT_EQ(blocked, 0) << "first: " << first;
  EXPECT_TRUE(g.CompleteShown());
}

INSTANTIATE_TEST_SUITE_P(Levels, SceneryBetween,
                         ::testing::Values(std::pair{keys::kBusModeNight, 0},
                                           std::pair{keys::kBusModeSnow, 1},
                                           // through tunnels
                                           std::pair{keys::kBusModeAutumn, 4},
                                           std::pair{keys::kBusModeDay, 6}));

}  // namespace
}  // namespace bl::test
