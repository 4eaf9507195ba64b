// The follow camera: where it sits, how it catches up, and snapping back after a cut-scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

class FollowCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = &eng.CreateObject("Bus");
    target->transform().SetPositionAndRotation({5, 0, 5}, Quat::AngleAxis(90, Vec3::Up()));
    camObj = &eng.CreateObject("DriveCam");
    cam = &camObj->AddComponent<FollowCamera>();
    cam->target = target;
  }
  // Where the camera should sit for the target as it stands now: behind it, above it (the
  // first framing raises the chase height by 2.4 m).
  Vec3 ChaseSpot() const {
    Vec3 fwd = target->transform().forward();
    return target->transform().position() - fwd * cam->chaseDistanceM +
           Vec3::Up() * (cam->chaseHeightM + 2.4f);
  }
  Vec3 Pos() const { return camObj->transform().position(); }

  TestEngine eng;
  GameObject* target = nullptr;
  GameObject* camObj = nullptr;
  FollowCamera* cam = nullptr;
};

TEST_F(FollowCameraTest, ItStartsBehindAndAboveItsTargetLookingAtIt) {
  EXPECT_EQ(cam->chaseDistanceM, 16);
  EXPECT_EQ(cam->chaseHeightM, 2);
  eng.RunFrame();
  EXPECT_NEAR(Distance(Pos(), ChaseSpot()), 0, 1e-3f);
  EXPECT_NEAR(Distance(cam->ChasePoint(), ChaseSpot()), 0, 1e-3f);
  EXPECT_NEAR(Pos().x, 5 - 16, 1e-3f);  // the bus faces +x
  // It aims at the road ahead of the standing bus, so the bus sits low in the picture.
  const Vec3 aim = target->transform().position() + Vec3{cam->lookAheadM, cam->lookHeightM, 0};
  EXPECT_NEAR(Distance(cam->AimPoint(), aim), 0, 1e-3f);
  EXPECT_GT(Dot(camObj->transform().forward(), (aim - Pos()).Normalized()), 0.9999f);
}

TEST_F(FollowCameraTest, ItCatchesUpSmoothlyWhenTheTargetMoves) {
  eng.RunFrame();
  target->transform().SetPosition({25, 0, 5});
  eng.RunFrame();
  float gapAfterOne = Distance(Pos(), ChaseSpot());
  EXPECT_GT(gapAfterOne, 10);  // one frame closes only part of a 20 m jump
  EXPECT_LT(gapAfterOne, 20);
  eng.RunSeconds(2);
  EXPECT_LT(Distance(Pos(), ChaseSpot()), 0.05f);
}

TEST_F(FollowCameraTest, NewChaseSettingsTakeEffect) {
  eng.RunFrame();
  cam->chaseDistanceM = 20;
  cam->chaseHeightM = 0.2f;
  eng.RunSeconds(3);
  EXPECT_NEAR(Pos().x, 5 - 20, 0.05f);
  EXPECT_NEAR(Pos().y, 0.2f + 2.4f, 0.05f);
}

TEST_F(FollowCameraTest, SwitchedBackOnAfterACutSceneItSnapsToItsPlace) {
  eng.RunFrame();
  camObj->SetActive(false);
  target->transform().SetPosition({100, 0, 100});
  eng.RunFrames(10);
  camObj->SetActive(true);
  eng.RunFrame();
  EXPECT_NEAR(Distance(Pos(), ChaseSpot()), 0, 1e-3f);
}

TEST_F(FollowCameraTest, WithoutATargetItStaysWhereItIs) {
  cam->target.reset();
  camObj->transform().SetPosition({1, 2, 3});
  eng.RunFrames(5);
  EXPECT_EQ(Pos(), (Vec3{1, 2, 3}));
  // Its target destroyed, it stays where it last was.
  cam->target = target;
  Destroy(target);
  eng.RunFrame();
  const Vec3 last = Pos();
  eng.RunFrames(3);
  EXPECT_FALSE(cam->target);
  EXPECT_EQ(Pos(), last);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// Above the physics rate the bus is drawn between its steps; a camera chasing the step poses
// lurches at each step even though it smooths its way.
TEST(FollowCameraDrawn, AboveThePhysicsRateItGlidesWithTheDrawnBus) {
  for (int hz : {144, 90}) {
    SCOPED_TRACE(hz);
    TestEngine eng(1.0 / hz);
    MakeGround(eng);
    VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    auto& cam = eng.CreateObject("DriveCam").AddComponent<FollowCamera>();
    cam.target = &bus.gameObject();
    Drive(eng, 0.3f);
    eng.RunSeconds(4);
    float last = cam.transform().position().z, lastStep = -1, worst = 0;
    for (int i = 0; i < hz; ++i) {
      eng.RunFrame();
      const float z = cam.transform().position().z;
      const float step = z - last;
      ASSERT_GT(step, 0) << "frame " << i;
      if (lastStep > 0) worst = std::max(worst, std::abs(step - lastStep) / lastStep);
      last = z;
      lastStep = step;
    }
    // From one frame to the next its advance changes only as fast as the bus's speed does.
    EXPECT_LT(worst, 0.03f);
  }
}

// Stiff enough to stand each frame where the framing puts it, the camera looks at the aim point
// of its target's speed now: the vehicle's while it drives, the body's once the vehicle is gone
// from it.
TEST(FollowCameraAim, LooksAheadByTheSpeedOfWhateverTheTargetNowCarries) {
  TestEngine eng;
  MakeGround(eng);
  VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
  GameObject& target = bus.gameObject();
  auto& cam = eng.CreateObject("DriveCam").AddComponent<FollowCamera>();
  cam.target = &target;
  cam.positionStiffness = cam.rotationStiffness = 1e6f;
  cam.avoidScenery = false;
  auto aimed = [&] {
    const Vec3 want = (cam.AimPoint() - cam.transform().position()).Normalized();
    return Dot(cam.transform().forward(), want) > 0.99999f;
  };
  Drive(eng, 0.6f);
  float fastest = 0;
  for (int i = 0; i < 240; ++i) {
    eng.RunFrame();
    ASSERT_TRUE(aimed()) << "driving, frame " << i;
    fastest = std::max(fastest, bus.forwardSpeedMps());
  }
  EXPECT_GT(fastest, 3);  // far enough ahead to tell one speed from another
  Destroy(&bus);
  eng.RunFrame();
  ASSERT_EQ(target.GetComponent<VehicleController>(), nullptr);
  ASSERT_NE(target.GetComponent<RigidBody>(), nullptr);
  for (int i = 0; i < 60; ++i) {
    eng.RunFrame();
    ASSERT_TRUE(aimed()) << "rolling on, frame " << i;
  }
}

}  // namespace
}  // namespace bl::test
