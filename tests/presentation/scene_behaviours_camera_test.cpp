/*
 * Checks how CameraMove and CameraMove2 carry a menu camera around a vehicle and set its field of
 * view from touches. A test adds one of them through Add(), places fingers on the engine's input
 * and runs frames. The field x is the turn in degrees per frame; it eases towards an idle rate or
 * towards a rate set by the drag. The expected numbers are therefore mostly one easing step worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input.h"
#include "platform/render.h"
#include "presentation/scene_behaviours.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

// Frame length the expected values are worked with; it has to match the step the test engine runs
// at.
constexpr float kDt = 1.0f / 60;

// A menu camera 10 units behind the vehicle on display, with both orbit behaviours available.
class OrbitCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vehicle = &eng.CreateObject("Vehicle");
    GameObject& c = eng.CreateObject("MenuCamera");
    c.transform().SetPosition({0, 2, -10});
    cam = &c.AddComponent<Camera>();
    camObj = &c;
  }

  template <class T>
  T& Add() {
    T& m = camObj->AddComponent<T>();
    m.vehicleRoot = vehicle;
    return m;
  }

  // One finger with a sideways movement of dx pixels in the frame; the position is the same for
  // each call.
  void Finger(float dx, TouchPhase phase = TouchPhase::Moved) {
    eng.input().SetTouches({Touch{0, {500, 500}, {dx, 0}, phase}});
  }
  void TwoFingers(float dx) {
    eng.input().SetTouches({Touch{0, {500, 500}, {dx, 0}, TouchPhase::Moved},
                            Touch{1, {900, 500}, {dx, 0}, TouchPhase::Moved}});
  }
  void NoFinger() { eng.input().SetTouches({}); }

  TestEngine eng;
  Ref<GameObject> vehicle, camObj;
  Ref<Camera> cam;
};

TEST_F(OrbitCameraTest, WithoutAFingerTheOrbitSettlesAtTheIdleRate) {
  CameraMove& m = Add<CameraMove>();
  // Each frame closes 3/60, or a twentieth, of the gap to 0.1, so 600 frames leave nothing
  // measurable.
  eng.RunFrames(600);
  EXPECT_NEAR(m.x, 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
}

TEST_F(OrbitCameraTest, TheOrbitTurnsPositionAndOrientationAboutTheVehiclesVerticalAxis) {
  CameraMove& m = Add<CameraMove>();
  vehicle->transform().SetPosition({0, 0, 0});
  // A quarter turn in one frame makes the geometry easy to check: same height, same distance of
  // 10, and a right angle between the old and new directions.
  m.x = 90;
  Finger(0, TouchPhase::Stationary);  // a finger held still keeps the step
  const Vec3 before = camObj->transform().position();
  const Quat rotBefore = camObj->transform().rotation();
  eng.RunFrame();
  EXPECT_FLOAT_EQ(m.x, 90);
  const Vec3 after = camObj->transform().position();
  EXPECT_NEAR(after.y, 2, 1e-4f);
  EXPECT_NEAR(Vec3(after.x, 0, after.z).Magnitude(), 10, 1e-4f);
  EXPECT_NEAR(Dot(Vec3(before.x, 0, before.z), Vec3(after.x, 0, after.z)), 0, 1e-3f);
  // The absolute value is needed because a quaternion and its negative describe the same rotation.
  EXPECT_NEAR(std::fabs(QuatDot(camObj->transform().rotation(),
                                Quat::AngleAxis(90, Vec3::Up()) * rotBefore)),
              1, 1e-5f);
}

class DragClampTest : public OrbitCameraTest,
                      public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(DragClampTest, ADragAimsAtMostTwoPixelsTimesTheRatePerFrame) {
  const auto [drag, aim] = GetParam();
  CameraMove& m = Add<CameraMove>();
  Finger(drag);
  eng.RunFrame();
  // 50 pixels count as 2, which aims at 10, and one step from 0 gives 10 × 3/60 = 0.5. A drag of 1
  // pixel aims at 5 and gives 0.25.
  EXPECT_NEAR(m.x, aim * 3 * kDt, 1e-5f);  // one Lerp step from 0 towards the aim
}

INSTANTIATE_TEST_SUITE_P(Pixels, DragClampTest,
                         ::testing::Values(std::pair{50.0f, 10.0f}, std::pair{2.0f, 10.0f},
                                           std::pair{1.0f, 5.0f}, std::pair{-50.0f, -10.0f}));

TEST_F(OrbitCameraTest, TwoFingersEaseBackToTheIdleRateAsIfNoneTouched) {
  CameraMove& withTwo = Add<CameraMove>();
  withTwo.x = 5;
  TwoFingers(50);
  eng.RunFrame();
  // From 5 towards 0.1 in one step: 5 - 4.9 × 0.05 = 4.755. Had the 50-pixel drag counted, x would
  // have risen instead.
  EXPECT_NEAR(withTwo.x, 5 + (0.1f - 5) * 3 * kDt, 1e-5f);
}

TEST_F(OrbitCameraTest, ABeganOrEndedTouchKeepsTheStep) {
  CameraMove& m = Add<CameraMove>();
  m.x = 3;
  for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Ended, TouchPhase::Canceled}) {
    // A movement of 40 pixels would change x if the phase were ignored: from 3 towards 10, to
    // 3.35.
    Finger(40, phase);
    eng.RunFrame();
    EXPECT_FLOAT_EQ(m.x, 3);
  }
}

TEST_F(OrbitCameraTest, ADragSnapsTheFieldOfViewTo60ForCameraMove) {
  Add<CameraMove>();
  cam->fieldOfView = 45;
  Finger(1);
  eng.RunFrame();
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
}

class LooseFovTest : public OrbitCameraTest,
                     public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(LooseFovTest, CameraMove2ClampsTheDragFieldOfViewTo50To60AndEasesItBack) {
  const auto [fov, start] = GetParam();
  Add<CameraMove2>();
  cam->fieldOfView = fov;
  Finger(1);
  eng.RunFrame();
  // The clamp comes first and the easing follows in the same frame. A view of 40 is raised to 50
  // and then eased to about 50.17, while 70 is cut to 60 and stays there.
  EXPECT_NEAR(cam->fieldOfView, start + (60 - start) * kDt, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Fov, LooseFovTest,
                         ::testing::Values(std::pair{55.0f, 55.0f}, std::pair{40.0f, 50.0f},
                                           std::pair{70.0f, 60.0f}));

TEST_F(OrbitCameraTest, IdleFieldOfViewEasesTowards60) {
  Add<CameraMove2>();
  cam->fieldOfView = 40;
  NoFinger();
  eng.RunFrame();
  EXPECT_NEAR(cam->fieldOfView, 40 + 20 * kDt, 1e-4f);
}

TEST_F(OrbitCameraTest, WithoutAVehicleTheCameraStaysAndSaysSoOnce) {
  CameraMove& m = Add<CameraMove>();
  // Add() has just assigned the vehicle, so it is taken away again before the first frame.
  m.vehicleRoot = nullptr;
  const Vec3 before = camObj->transform().position();
  eng.RunFrames(5);
  EXPECT_EQ(camObj->transform().position(), before);
  EXPECT_EQ(eng.log().Count("CameraMove: no vehicleRoot; the camera does not orbit"), 1u);
}

}  // namespace
}  // namespace bl::test
