// The ghost bus: drawn only, it follows a recorded path by game time and leaves when it ends.
#include "scenes/ghost.h"

#include <gtest/gtest.h>

#include "platform/physics.h"
#include "scenes/traffic.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

std::vector<scenes::GhostSample> StraightPath() {
  // 10 m/s along +x for 3 s, turning a quarter round on the way.
  std::vector<scenes::GhostSample> path;
  for (int i = 0; i <= 30; ++i) {
    const float t = 0.1f * static_cast<float>(i);
    path.push_back({t, {10.0f * t, 0, 5}, Quat::AngleAxis(30.0f * t, Vec3::Up())});
  }
  return path;
}

TEST(GhostPath, PosesBlendBetweenSamplesAndHoldAtTheEnds) {
  const auto path = StraightPath();
  struct Case {
    float t;
    float x;
  } cases[] = {{-1, 0}, {0, 0}, {0.05f, 0.5f}, {1.23f, 12.3f}, {3, 30}, {9, 30}};
  for (const Case& c : cases) {
    EXPECT_NEAR(scenes::GhostDriver::PoseAt(path, c.t).position.x, c.x, 1e-3f) << c.t;
  }
  const Quat q = scenes::GhostDriver::PoseAt(path, 1.5f).rotation;
  EXPECT_NEAR(q.EulerAngles().y, 45.0f, 0.5f);
  EXPECT_EQ(scenes::GhostDriver::PoseAt({}, 1).position.x, 0);
}

TEST(GhostBus, IsADrawnModelThatFollowsThePathAndLeavesAtItsEnd) {
  BusGame g(1, 0);
  Engine& e = g.eng.engine();
  EXPECT_EQ(e.Find(scenes::kGhostBodyName), nullptr) << "hidden until it has a run to drive";
  auto* driver = e.FindComponent<scenes::GhostDriver>();
  ASSERT_NE(driver, nullptr);
  GameObject& obj = driver->gameObject();
  EXPECT_EQ(obj.GetComponentInChildren<Collider>(), nullptr);
  EXPECT_EQ(obj.GetComponentInChildren<RigidBody>(), nullptr);
  EXPECT_EQ(obj.GetComponentInChildren<scenes::TrafficCar>(), nullptr);
  auto* look = obj.GetComponentInChildren<MeshRenderer>();
  ASSERT_NE(look, nullptr);
  EXPECT_LT(look->material()->color.a, 0.5f) << "see-through";

  driver->Drive(StraightPath(), e.time().time());
  GameObject* body = e.Find(scenes::kGhostBodyName);
  ASSERT_NE(body, nullptr);
  g.eng.RunSeconds(1.0);
  EXPECT_NEAR(obj.transform().position().x, 10.0f, 0.5f);
  EXPECT_NEAR(obj.transform().position().z, 5.0f, 1e-3f);
  g.eng.RunSeconds(2.5);
  EXPECT_FALSE(body->activeInHierarchy()) << "the run is over";
}

}  // namespace
}  // namespace bl::test
