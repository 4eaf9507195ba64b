// The passenger stops' cut-scene cameras: the waypoint glide on activation (real time) and the
// final glide of SetDriveCam (game time). Both camera types share one behaviour, so every case
// runs for both.
#include "presentation/passenger_cams.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

// Holds an inactive camera aimed at a bus 30 units ahead. Start() supplies the route and switches
// the object on, and that activation begins the waypoint glide.
template <class CamT>
class PassengerCams : public ::testing::Test {
 protected:
  TestEngine eng;
  Ref<GameObject> camObj;
  Ref<CamT> cam;
  Ref<GameObject> target;
  std::vector<Ref<GameObject>> points;

  PassengerCams() {
    eng.RunFrame();  // so frame times are those of a running game
    target = &eng.CreateObject("Bus");
    target->transform().SetPosition({0, 0, 30});
    GameObject& c = eng.CreateObject("CutSceneCam");
    // Inactive before the component is added, so the glide cannot start without its target,
    // waypoints and speed.
    c.SetActive(false);
    cam = &c.AddComponent<CamT>();
    cam->Target = target;
    camObj = &c;
  }

  // Viewpoints at the given positions, then the camera's object is switched on.
  void Start(std::vector<Vec3> at, float speed) {
    for (Vec3 p : at) {
      GameObject& w = eng.CreateObject("View");
      w.transform().SetPosition(p);
      points.push_back(&w);
    }
    // Route and speed go in before activation, because the first move happens inside
    // SetActive(true).
    cam->waypoints = points;
    cam->animSpeedd = speed;
    camObj->SetActive(true);
  }
  Vec3 Pos() { return camObj->transform().position(); }
};

using CamTypes = ::testing::Types<PassengerLerpCam, PassengerDropCam>;
// The fixture is a template, so the test bodies below must reach its members through this->.
TYPED_TEST_SUITE(PassengerCams, CamTypes);

TYPED_TEST(PassengerCams, ActivationMovesAShareOfTheWayAtOnceLookingAtTheTarget) {
  this->Start({{10, 0, 0}}, 6);  // 6/s × 1/60 s = a tenth of the way per frame
  // A tenth of the 10 units gives 1. The next frame covers a tenth of the remaining 9, which gives
  // the 1.9 below.
  EXPECT_LT(Distance(this->Pos(), {1, 0, 0}), 1e-5f);
  Vec3 toTarget = (this->target->transform().position() - this->Pos()).Normalized();
  // A dot product above 0.9999 allows less than one degree between the view and the direction of
  // the target.
  EXPECT_GT(Dot(this->camObj->transform().forward(), toTarget), 0.9999f);
  this->eng.RunFrame();
  EXPECT_LT(Distance(this->Pos(), {1.9f, 0, 0}), 1e-4f);
}

TYPED_TEST(PassengerCams, AFullStepLandsOnEachViewpointAndTheCameraSwitchesItselfOffAfterTheLast) {
  // 60/s × 1/60 s is the whole way in one frame. Activation reaches the first viewpoint, the next
  // frame the second, and the frame after that finds none left and switches the component off.
  this->Start({{10, 0, 0}, {10, 0, 10}}, 60);
  EXPECT_EQ(this->Pos(), (Vec3{10, 0, 0}));
  this->eng.RunFrame();
  EXPECT_EQ(this->Pos(), (Vec3{10, 0, 10}));
  EXPECT_TRUE(this->cam->enabled());
  this->eng.RunFrame();
  EXPECT_FALSE(this->cam->enabled());
  EXPECT_TRUE(this->camObj->activeSelf()) << "the object stays on and the view stays put";
  EXPECT_EQ(this->Pos(), (Vec3{10, 0, 10}));
}

TYPED_TEST(PassengerCams, AViewpointAlreadyWithinReachGetsOneMoveBeforeTheNextIsTaken) {
  // The start is 0.05 from the first viewpoint. One move leaves 0.045, then a tenth of the way to
  // the second gives x = 1 and z = 0.0405. Skipping the first viewpoint would already show in x.
  this->camObj->transform().SetPosition({0, 0, 0.05f});
  this->Start({{0, 0, 0}, {10, 0, 0}}, 6);  // a tenth of the way per frame
  EXPECT_LT(Distance(this->Pos(), {0, 0, 0.045f}), 1e-6f) << "moved towards the first only";
  this->eng.RunFrame();
  EXPECT_LT(Distance(this->Pos(), {1, 0, 0.0405f}), 1e-5f) << "then on towards the second";
}

TYPED_TEST(PassengerCams, WithoutViewpointsTheCameraSwitchesOffInTheFrameOfActivation) {
  this->camObj->transform().SetPosition({1, 2, 3});
  this->Start({}, 6);
  EXPECT_FALSE(this->cam->enabled());
  this->eng.RunFrames(3);
  EXPECT_EQ(this->Pos(), (Vec3{1, 2, 3}));
}

TYPED_TEST(PassengerCams, TheWaypointGlideGoesOnWhileGameTimeIsStopped) {
  this->Start({{10, 0, 0}}, 6);
  this->eng.time().SetTimeScale(0);
  float before = this->Pos().x;
  // Five more tenths take x from 1 to about 4.7, well clear of the margin of 1.
  this->eng.RunFrames(5);
  EXPECT_GT(this->Pos().x, before + 1);
}

TYPED_TEST(PassengerCams, ViewpointsThatMoveAreFollowed) {
  // At 30/s each frame covers half the way. Activation puts the camera at x = 5, and the viewpoint
  // then jumps to -10. The gap of 15 halves to under 0.2 within seven frames.
  this->Start({{10, 0, 0}}, 30);
  this->points[0]->transform().SetPosition({-10, 0, 0});
  this->eng.RunFrames(20);
  EXPECT_LT(Distance(this->Pos(), {-10, 0, 0}), 0.2f);
}

TYPED_TEST(PassengerCams, DeactivatedHalfwayTheGlideStartsOverAtTheFirstViewpoint) {
  this->Start({{10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, 60);
  this->eng.RunFrame();
  ASSERT_EQ(this->Pos(), (Vec3{10, 0, 10}));
  // Stops the glide with the third viewpoint still to come, so resuming instead of restarting
  // would end at (0, 0, 10).
  this->camObj->SetActive(false);
  this->eng.RunFrames(3);
  this->camObj->SetActive(true);
  EXPECT_EQ(this->Pos(), (Vec3{10, 0, 0}));
  // A count of 1 shows that the interrupted glide is not running beside the new one.
  EXPECT_EQ(this->cam->RunningSequenceCount("WaypointGlide"), 1);
}

TYPED_TEST(PassengerCams, AfterAFinishedGlideReactivationLeavesTheCameraWhereItWas) {
  this->Start({{10, 0, 0}}, 60);
  this->eng.RunFrames(2);
  // The component switched itself off at the end, and activating the object does not switch it
  // back on. That is why the camera stays at (5, 5, 5) below.
  ASSERT_FALSE(this->cam->enabled());
  this->camObj->SetActive(false);
  this->camObj->transform().SetPosition({5, 5, 5});
  this->camObj->SetActive(true);
  this->eng.RunFrames(3);
  EXPECT_EQ(this->Pos(), (Vec3{5, 5, 5}));

  this->cam->SetEnabled(true);  // switching it on again does start a new glide
  EXPECT_EQ(this->Pos(), (Vec3{10, 0, 0}));
}

TYPED_TEST(PassengerCams, TheFinalGlideMovesFromTheNextFrameAndHaltsWhileGameTimeIsStopped) {
  // With the waypoint glide out of the way, any movement comes from SetDriveCam(), which works
  // although the component is off.
  this->Start({}, 6);  // no waypoints: the component is off, the object on
  GameObject& fin = this->eng.CreateObject("Final");
  fin.transform().SetPosition({0, 0, 10});
  this->cam->finalPosition = &fin;

  this->cam->SetDriveCam();
  EXPECT_EQ(this->Pos(), Vec3::Zero()) << "the first move waits for the next frame";
  this->eng.RunFrame();
  EXPECT_LT(Distance(this->Pos(), {0, 0, 1}), 1e-4f);

  this->eng.time().SetTimeScale(0);
  Vec3 held = this->Pos();
  this->eng.RunFrames(10);
  EXPECT_EQ(this->Pos(), held);
  this->eng.time().SetTimeScale(1);
  // Each frame leaves nine tenths of the distance, so the camera approaches without arriving
  // exactly. The glide ends once it is within minStopDistance.
  this->eng.RunSeconds(5);
  EXPECT_LT(Distance(this->Pos(), {0, 0, 10}), this->cam->minStopDistance);
  EXPECT_EQ(this->cam->RunningSequenceCount("FinalGlide"), 0);
}

TYPED_TEST(PassengerCams, AFinalPositionAlreadyReachedEndsTheGlideTwoFramesLaterUnmoved) {
  this->Start({}, 6);
  GameObject& fin = this->eng.CreateObject("Final");
  // At 0.05 the camera is close enough to stop, but the glide still lasts through its first frame
  // before it ends in the second.
  fin.transform().SetPosition({0, 0, 0.05f});
  this->cam->finalPosition = &fin;
  this->cam->SetDriveCam();
  this->eng.RunFrame();
  EXPECT_EQ(this->cam->RunningSequenceCount("FinalGlide"), 1);
  this->eng.RunFrame();
  EXPECT_EQ(this->cam->RunningSequenceCount("FinalGlide"), 0);
  EXPECT_EQ(this->Pos(), Vec3::Zero());
}

}  // namespace
}  // namespace bl::test
