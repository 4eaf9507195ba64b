// The tunnel volume: each pass toggles the follow camera's framing and the arrow's placement,
// remembered in the store, and the volume is deaf for 5 s after a pass.
#include "presentation/tunnel_camera.h"

#include <gtest/gtest.h>

#include "platform/physics.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

// Builds one tunnel scene per test and drives the volume by calling its handler directly. A pass
// flips the stored flag between 0 and 1, and the tests read that flag, the live follow camera's
// distance and height, and the arrow's place to see which way it went. The bus stays far from the
// volume unless a test moves it there.
class TunnelCamera : public ::testing::Test {
 protected:
  TestEngine eng;
  Ref<FollowCamera> follow, staleFollow;
  Ref<GameObject> arrow, inside, outside;
  Ref<BoxCollider> busCollider, volume;
  Ref<Tunnel_Camera_Set> tunnel;

  explicit TunnelCamera(int storedFlag = 0) {
    // Written before the scene is built, so the component starts with the flag already in the
    // store.
    eng.store().SetInt(keys::TunnelPlayerEnter, storedFlag);
    eng.BuildScene("Level", [this](Scene& s) {
      GameObject& stale = s.CreateObject("OldCam");
      staleFollow = &stale.AddComponent<FollowCamera>();
      // Disabled and also assigned to DriveCam below, so set-up must replace a reference that is
      // present but not live.
      staleFollow->SetEnabled(false);
      GameObject& cam = s.CreateObject("DriveCam");
      follow = &cam.AddComponent<FollowCamera>();
      GameObject& bus = s.CreateObject("Bus");
      bus.SetTag("Player");
      busCollider = &bus.AddComponent<BoxCollider>();
      arrow = &s.CreateObject("Arrow");
      inside = &s.CreateObject("ArrowInTunnel");
      // The two places differ in position and rotation, so ArrowAt cannot mistake one for the
      // other.
      inside->transform().SetPosition({0, 1, 2});
      inside->transform().SetRotation(Quat::Euler(10, 0, 0));
      outside = &s.CreateObject("ArrowOnRoad");
      outside->transform().SetPosition({0, 5, 0});
      outside->transform().SetRotation(Quat::Euler(0, 0, 0));
      GameObject& v = s.CreateObject("Tunnel");
      v.transform().SetPosition({300, 0, 0});  // the tests enter it by hand
      volume = &v.AddComponent<BoxCollider>();
      volume->isTrigger = true;
      auto& t = v.AddComponent<Tunnel_Camera_Set>();
      t.DriveCam = staleFollow;  // set-up looks the live one up instead
      t.NewTransformArrow = inside;
      t.DefaultTransformArrow = outside;
      t.Arrow = arrow;
      tunnel = &t;
    });
    eng.RunFrame();
  }

  void Pass() { tunnel->OnTriggerEntered(*busCollider); }
  int Flag() { return eng.store().GetInt(keys::TunnelPlayerEnter); }
  bool ArrowAt(const GameObject& place) {
    // The dot product of two unit rotations is 1 when they match; the 10 degree tilt of the inside
    // place against the level one gives cos 5°, about 0.996, which fails the limit.
    return Distance(arrow->transform().position(), place.transform().position()) < 1e-5f &&
           QuatDot(arrow->transform().rotation(), place.transform().rotation()) > 0.99999f;
  }
};

TEST_F(TunnelCamera, SetUpTakesTheLiveFollowCamera) {
  EXPECT_EQ(tunnel->DriveCam.get(), follow.get());
}

TEST_F(TunnelCamera, EnteringFramesTheBusCloseAndLowAndLeavingRestoresTheRoadFraming) {
  Pass();
  EXPECT_EQ(Flag(), 1);
  EXPECT_FLOAT_EQ(follow->chaseDistanceM, 20);
  EXPECT_FLOAT_EQ(follow->chaseHeightM, 0.2f);
  EXPECT_TRUE(ArrowAt(*inside));

  eng.RunSeconds(5);
  // 7 and 9 belong to neither framing, so the 16 and 2 below must be written by the leaving pass.
  follow->chaseDistanceM = 7;  // whatever happened meanwhile
  follow->chaseHeightM = 9;
  Pass();
  EXPECT_EQ(Flag(), 0);
  EXPECT_FLOAT_EQ(follow->chaseDistanceM, 16);
  EXPECT_FLOAT_EQ(follow->chaseHeightM, 2);
  EXPECT_TRUE(ArrowAt(*outside));
  EXPECT_FLOAT_EQ(staleFollow->chaseDistanceM, 16) << "untouched default";
}

TEST_F(TunnelCamera, TheVolumeIsDeafForFiveSecondsAfterAPass) {
  Pass();
  EXPECT_FALSE(volume->enabled());
  // At 60 frames a second, 5 s is 300 frames: 299 leave the volume closed and the next one opens
  // it.
  eng.RunFrames(299);
  EXPECT_FALSE(volume->enabled());
  eng.RunFrame();
  EXPECT_TRUE(volume->enabled());
}

TEST_F(TunnelCamera, ABusStandingInTheVolumeCountsOnePassUntilItIsClear) {
  // Held in the tunnel's mouth by a queue: still there when the five seconds are up.
  busCollider->transform().SetPosition(volume->transform().position() + Vec3{0, 0, 3});
  Pass();
  // Three seconds beyond the deaf time; a second pass here would have turned the flag back to 0.
  eng.RunSeconds(8);
  EXPECT_FALSE(volume->enabled());
  EXPECT_EQ(Flag(), 1);
  // Twelve units away is clear of the volume, which then reopens without counting the departure as
  // a pass.
  busCollider->transform().SetPosition(volume->transform().position() + Vec3{0, 0, 12});
  eng.RunSeconds(0.5);
  EXPECT_TRUE(volume->enabled());
  EXPECT_EQ(Flag(), 1);
}

TEST_F(TunnelCamera, OnlyTheBusCounts) {
  GameObject& car = eng.CreateObject("Car");
  car.SetTag("Traffic");
  tunnel->OnTriggerEntered(car.AddComponent<BoxCollider>());
  EXPECT_EQ(Flag(), 0);
  EXPECT_TRUE(volume->enabled());
  EXPECT_FLOAT_EQ(follow->chaseDistanceM, 16);
}

TEST_F(TunnelCamera, WithTheArrowAlreadyRemovedTheFramingStillToggles) {
  // The frame after this lets the removal take effect, so the pass meets a reference to an object
  // that is gone.
  Destroy(arrow.get());
  eng.RunFrame();
  Pass();
  EXPECT_EQ(Flag(), 1);
  EXPECT_FLOAT_EQ(follow->chaseDistanceM, 20);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

class TunnelLeftInside : public TunnelCamera {
 protected:
  TunnelLeftInside() : TunnelCamera(1) {}
};

TEST_F(TunnelLeftInside, AFlagLeftFromAnEarlierRunMakesTheFirstPassALeavingOne) {
  // Start from the tunnel framing, otherwise the default distance of 16 would hide a pass that did
  // nothing.
  follow->chaseDistanceM = 20;
  follow->chaseHeightM = 0.2f;
  Pass();
  EXPECT_EQ(Flag(), 0);
  EXPECT_FLOAT_EQ(follow->chaseDistanceM, 16);
  EXPECT_FLOAT_EQ(follow->chaseHeightM, 2);
  EXPECT_TRUE(ArrowAt(*outside));
}

}  // namespace
}  // namespace bl::test
