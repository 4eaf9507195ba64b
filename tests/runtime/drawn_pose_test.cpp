// Drawn poses: bodies step at a fixed rate, the frames that draw them at any rate.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

float Along(Vec3 p) { return p.z; }  // the bus starts heading +z

TEST(DrawnPose, ABusDrivingForwardIsDrawnFurtherOnInEveryFrameAtEveryRate) {
  for (int hz : {144, 90, 60, 30}) {
    SCOPED_TRACE(hz);
    TestEngine eng(1.0 / hz);
    MakeGround(eng);
    VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    GameObject& mirror = eng.CreateObject("Mirror", &bus.gameObject());
    mirror.transform().SetLocalPosition({1.3f, 2, 5});
    Drive(eng, 1);
    eng.RunSeconds(2);

    float lastDrawn = Along(DrawnPose(bus.gameObject()).position);
    float lastPhysics = Along(bus.transform().position());
    int physicsStill = 0;
    float minPace = 1e9f, maxPace = 0;  // drawn advance over the distance the speed covers
    for (int i = 0; i < hz * 2; ++i) {
      eng.RunFrame();
      const Pose drawn = DrawnPose(bus.gameObject());
      const float d = Along(drawn.position);
      ASSERT_GT(d, lastDrawn) << "frame " << i;
      const float pace = (d - lastDrawn) / (bus.forwardSpeedMps() / static_cast<float>(hz));
      minPace = std::min(minPace, pace);
      maxPace = std::max(maxPace, pace);
      lastDrawn = d;
      // Drawn no further than physics has gone.
      EXPECT_LE(d, Along(bus.transform().position()) + 1e-4f);
      // What rides on the bus is drawn with it.
      const Pose m = DrawnPose(mirror);
      EXPECT_LT(Distance(m.position, drawn.position + drawn.rotation * Vec3{1.3f, 2, 5}), 1e-3f);
      const float p = Along(bus.transform().position());
      physicsStill += p == lastPhysics;
      lastPhysics = p;
    }
    // Evenly: each frame about as far as the bus drove in its time.
    EXPECT_GT(minPace, 0.8f);
    EXPECT_LT(maxPace, 1.25f);
    // Above the step rate the physics pose itself stands still in some frames.
    if (hz > 60)
      EXPECT_GT(physicsStill, 0);
    else
      EXPECT_EQ(physicsStill, 0);
  }
}

TEST(DrawnPose, WhatGameCodeMovesOrPhysicsDoesNotIsDrawnWhereItStands) {
  TestEngine eng(1.0 / 144);
  MakeGround(eng);
  VehicleController& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
  GameObject& sign = MakeBox(eng, "Sign", {5, 1, 5}, {1, 2, 0.2f}, false);
  Drive(eng, 1);
  eng.RunSeconds(2);
  eng.RunFrame();
  ASSERT_NE(DrawnPose(bus.gameObject()).position, bus.transform().position());
  EXPECT_EQ(DrawnPose(sign).position, sign.transform().position());

  // Put back at a stop: drawn there at once, not slid there from the road.
  const Vec3 stop{40, 0, -20};
  bus.transform().SetPosition(stop);
  EXPECT_EQ(DrawnPose(bus.gameObject()).position, stop);
  eng.RunFrame();
  EXPECT_LT(Distance(DrawnPose(bus.gameObject()).position, stop), 0.5f);
}

}  // namespace
}  // namespace bl::test
