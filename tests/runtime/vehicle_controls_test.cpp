// The player's controls: which vehicle gets them, the on-screen schemes, device input, pedals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/vehicle_input.h"
#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

using rt::CombinePlayerControls;
using rt::PlayerInputSources;

// Arguments run throttle, steering, brake, reverse. Steering is signed: a pressed left button
// gives -1 and a right one 1.
VehicleControls Controls(float throttle, float steering, float brake, bool reverse) {
  VehicleControls c;
  c.throttle = throttle;
  c.steering = steering;
  c.brake = brake;
  c.reverse = reverse;
  return c;
}

// The combining function runs here without an engine, on plain structs, so a row can mix sources
// that a scene would rarely hold at the same time.
TEST(CombinePlayerControlsTest, EachSourceAndThePedalsGiveTheExpectedControls) {
  struct Case {
    const char* what;
    PlayerInputSources in;
    VehicleControls out;
  };
  // Each row starts from default sources and sets only what it is about. The default scheme is the
  // touch one: rows that name no scheme steer by the buttons and ignore wheel and tilt.
  auto with = [](auto f) {
    PlayerInputSources in;
    f(in);
    return in;
  };
  const Case cases[] = {
      {"nothing pressed", with([](auto&) {}), Controls(0, 0, 0, false)},
      {"touch: accelerator and right", with([](auto& in) {
         in.accelerator = true;
         in.steerRight = true;
       }),
       Controls(1, 1, 0, false)},
      {"touch: both steering buttons cancel",
       with([](auto& in) { in.steerLeft = in.steerRight = true; }), Controls(0, 0, 0, false)},
      {"touch ignores the wheel and the tilt", with([](auto& in) {
         in.haveWheel = true;
         in.wheelAngleDeg = 200;
         in.tilt = 0.5f;
       }),
       Controls(0, 0, 0, false)},
      {"wheel: angle over its range", with([](auto& in) {
         in.scheme = ControlScheme::SteeringWheel;
         in.haveWheel = true;
         // Half of a 450 degree range to the left: -225 / 450 = -0.5. The pressed right button
         // would have pulled this towards 1 if it counted.
         in.wheelAngleDeg = -225;
         in.steerRight = true;  // the touch buttons do not steer under the wheel
       }),
       Controls(0, -0.5f, 0, false)},
      {"tilt", with([](auto& in) {
         in.scheme = ControlScheme::Tilt;
         in.tilt = 0.3f;
         in.accelerator = true;
       }),
       Controls(1, 0.3f, 0, false)},
      {"keyboard adds to the screen", with([](auto& in) {
         in.steerLeft = true;
         in.deviceActive = true;
         // Screen and keyboard both steer full left, and the result stays at -1 instead of
         // reaching -2. Throttle and brake come from the keyboard alone.
         in.device = Controls(0.5f, -1, 0.25f, false);
       }),
       Controls(0.5f, -1, 0.25f, false)},
      {"keyboard ignored when inactive",
       with([](auto& in) { in.device = Controls(1, 1, 1, true); }), Controls(0, 0, 0, false)},
      {"override wins over the screen", with([](auto& in) {
         in.accelerator = true;
         // The override replaces the screen's values and is not added to them: throttle ends at
         // 0.2 although the accelerator alone would give 1.
         in.override = Controls(0.2f, 0.4f, 0, false);
       }),
       Controls(0.2f, 0.4f, 0, false)},
      {"brake pedal", with([](auto& in) {
         in.accelerator = true;
         // The brake pedal also takes the throttle away, so a held accelerator does not push
         // against it.
         in.brakePedal = true;
       }),
       Controls(0, 0, 1, false)},
      {"reverse pedal drives backwards", with([](auto& in) { in.reversePedal = true; }),
       Controls(1, 0, 0, true)},
      {"both pedals brake to a stand, even over an override", with([](auto& in) {
         // The pedals are applied after the override: its throttle of 1 becomes 0 and the brake 1,
         // while its steering of 0.5 is kept. With both held, reverse is not engaged.
         in.override = Controls(1, 0.5f, 0, false);
         in.brakePedal = in.reversePedal = true;
       }),
       Controls(0, 0.5f, 1, false)},
      {"out-of-range values are clamped",
       with([](auto& in) { in.override = Controls(3, -4, 2, false); }), Controls(1, -1, 1, false)},
  };
  // EXPECT and not ASSERT, so one failing row still lets the others run, and its text names it.
  for (const Case& c : cases) EXPECT_EQ(CombinePlayerControls(c.in), c.out) << c.what;
}

class PlayerInput : public ::testing::Test {
 protected:
  // Two vehicles are the player's; the last argument, false, keeps the traffic car out of that.
  // The camera targets the second one, so a test can tell "the camera's target" from "the first
  // one made".
  void SetUp() override {
    MakeGround(eng);
    first = &MakeVehicle(eng, "First", VehicleTuning::Bus(), {-10, 0, 0});
    second = &MakeVehicle(eng, "Second", VehicleTuning::Bus(), {10, 0, 0});
    traffic = &MakeVehicle(eng, "Traffic", VehicleTuning::Car(), {0, 0, 30}, 0, false);
    GameObject& camObj = eng.CreateObject("DriveCam");
    cam = &camObj.AddComponent<FollowCamera>();
    cam->target = &second->gameObject();
    eng.RunFrame();
  }
  // An empty shownUnder leaves the control shown whichever scheme is selected, which is what the
  // accelerator relies on.
  OnScreenControl& Control(const char* name, OnScreenRole role,
                           std::vector<ControlScheme> shownUnder = {}) {
    auto& c = eng.CreateObject(name).AddComponent<OnScreenControl>();
    c.role = role;
    c.shownUnder = std::move(shownUnder);
    return c;
  }
  PedalButton& Pedal(PedalKind kind) {
    auto& p = eng.CreateObject(kind == PedalKind::Brake ? "Brake" : "Reverse")
                  .AddComponent<PedalButton>();
    p.kind = kind;
    return p;
  }

  TestEngine eng;
  // Plain pointers to components made through eng, filled in by SetUp and not owned here.
  VehicleController* first = nullptr;
  VehicleController* second = nullptr;
  VehicleController* traffic = nullptr;
  FollowCamera* cam = nullptr;
};

TEST_F(PlayerInput, TheVehicleTheLiveFollowCameraTargetsIsDriven) {
  Drive(eng, 1, 0.5f);
  // Set before the frame, so the check below fails if handing out the player's controls also
  // overwrites or clears the traffic car's.
  traffic->controls = Controls(0.3f, 0, 0, false);
  eng.RunFrame();
  EXPECT_EQ(second->controls, Controls(1, 0.5f, 0, false));
  EXPECT_EQ(first->controls, VehicleControls{});
  EXPECT_EQ(traffic->controls, Controls(0.3f, 0, 0, false));  // traffic drives itself
  // During a cut-scene the follow camera is off: the first live player vehicle takes over.
  cam->gameObject().SetActive(false);
  // The camera still has the second vehicle as its target; being inactive is enough for that
  // target to stop counting.
  eng.RunFrame();
  EXPECT_EQ(first->controls, Controls(1, 0.5f, 0, false));
}

// SetHeld lasts through one frame's controls and is then cleared, so game code that wants the
// pedal down has to call it again each frame. The throttle from Drive stays set meanwhile and
// returns as soon as the brake lets go.
TEST_F(PlayerInput, APedalHeldByGameCodeCountsForOneFrame) {
  PedalButton& brake = Pedal(PedalKind::Brake);
  Drive(eng, 1);
  brake.SetHeld();
  eng.RunFrame();
  EXPECT_EQ(second->controls.brake, 1);
  EXPECT_EQ(second->controls.throttle, 0);
  EXPECT_FALSE(brake.held());
  eng.RunFrame();
  EXPECT_EQ(second->controls.brake, 0);
  EXPECT_EQ(second->controls.throttle, 1);
  // A finger on it holds it until lifted.
  brake.OnPointerDown({});
  eng.RunFrames(3);
  EXPECT_EQ(second->controls.brake, 1);
  brake.OnPointerUp({});
  eng.RunFrame();
  EXPECT_EQ(second->controls.brake, 0);
}

TEST_F(PlayerInput, TouchButtonsDriveThroughPointerPresses) {
  OnScreenControl& pedal = Control("Accelerator", OnScreenRole::Accelerator);
  OnScreenControl& left = Control("Left", OnScreenRole::SteerLeft, {ControlScheme::TouchButtons});
  eng.RunFrame();
  pedal.OnPointerDown({});
  left.OnPointerDown({});
  eng.RunFrame();
  EXPECT_EQ(second->controls, Controls(1, -1, 0, false));
  // A control that is hidden lets go.
  left.gameObject().SetActive(false);
  // No frame runs between the two switches, so the press has to be dropped by the switching
  // itself; a check made once a frame would miss it.
  left.gameObject().SetActive(true);
  eng.RunFrame();
  EXPECT_FALSE(left.pressed());
  // Only the hidden control let go: the accelerator is still pressed, so the throttle stays 1.
  EXPECT_EQ(second->controls, Controls(1, 0, 0, false));
}

TEST_F(PlayerInput, OnlyTheSelectedSchemesControlsAreShown) {
  OnScreenControl& left = Control("Left", OnScreenRole::SteerLeft, {ControlScheme::TouchButtons});
  OnScreenControl& wheel = Control("Wheel", OnScreenRole::Wheel, {ControlScheme::SteeringWheel});
  OnScreenControl& pedal = Control("Accelerator", OnScreenRole::Accelerator);
  // Selecting the wheel scheme later has to reach this control while it is inactive, or it could
  // never be shown again.
  wheel.gameObject().SetActive(false);  // hidden in the scene as built
  eng.RunFrame();
  EXPECT_TRUE(left.gameObject().activeSelf());
  EXPECT_FALSE(wheel.gameObject().activeSelf());

  // The selection shows on the controls once the next frame has run, so each check comes after a
  // RunFrame.
  eng.engine().vehicles().SelectControlScheme(ControlScheme::SteeringWheel);
  eng.RunFrame();
  EXPECT_FALSE(left.gameObject().activeSelf());
  EXPECT_TRUE(wheel.gameObject().activeSelf());
  EXPECT_TRUE(pedal.gameObject().activeSelf());

  eng.engine().vehicles().SelectControlScheme(ControlScheme::Tilt);
  eng.RunFrame();
  EXPECT_FALSE(left.gameObject().activeSelf());
  EXPECT_FALSE(wheel.gameObject().activeSelf());
  EXPECT_TRUE(pedal.gameObject().activeSelf());
}

// The controls are the runtime's, not the physics world's: with another world in place (tests
// script one) the scheme still decides what is shown, and the player's vehicle still gets them.
class NoPhysics final : public rt::PhysicsWorld {
 public:
  // No step is taken and no trigger entry is reported, so nothing that hangs on a physics step can
  // hand out the controls.
  void Advance(double, std::vector<rt::TriggerEntry>&) override {}
  uint64_t stepCount() const override { return 0; }
};

TEST(PlayerControlsWithoutBullet, TheSchemeStillPicksTheShownControlsAndThePlayerIsDriven) {
  TestEngine eng;
  eng.runtime().ReplacePhysicsWorld(std::make_unique<NoPhysics>());
  GameObject& bus = eng.CreateObject("Bus");
  // There is no follow camera here, so this vehicle is driven as the first live player vehicle; a
  // controller counts as the player's by default.
  bus.AddComponent<VehicleController>();
  auto& wheel = eng.CreateObject("Wheel").AddComponent<OnScreenControl>();
  wheel.role = OnScreenRole::Wheel;
  wheel.shownUnder = {ControlScheme::SteeringWheel};
  // The role keeps its default, which works as the accelerator: pressing it gives throttle 1
  // below.
  auto& pedal = eng.CreateObject("Accelerator").AddComponent<OnScreenControl>();
  eng.RunFrame();
  EXPECT_FALSE(wheel.gameObject().activeSelf());
  eng.engine().vehicles().SelectControlScheme(ControlScheme::SteeringWheel);
  pedal.OnPointerDown({});
  eng.RunFrame();
  EXPECT_TRUE(wheel.gameObject().activeSelf());
  EXPECT_EQ(bus.GetComponent<VehicleController>()->controls.throttle, 1);
}

TEST_F(PlayerInput, TheWheelSteersByItsDraggedAngleAndSpringsBackWhenReleased) {
  eng.engine().vehicles().SelectControlScheme(ControlScheme::SteeringWheel);
  OnScreenControl& wheel = Control("Wheel", OnScreenRole::Wheel, {ControlScheme::SteeringWheel});
  eng.RunFrame();
  wheel.OnPointerDown({});
  PointerEvent drag;
  drag.delta = {450, 0};  // half a unit per degree without a rectangle: 225 degrees
  wheel.OnDrag(drag);
  eng.RunFrame();
  EXPECT_FLOAT_EQ(wheel.wheelAngleDeg(), 225);
  // 225 of 450 degrees is half lock.
  EXPECT_FLOAT_EQ(second->controls.steering, 0.5f);
  wheel.OnDrag(drag);
  // Two more drags would make 675 degrees. The limit is checked before another frame runs, so
  // OnDrag itself must hold the angle to it.
  wheel.OnDrag(drag);
  EXPECT_FLOAT_EQ(wheel.wheelAngleDeg(), wheel.wheelMaxDeg);
  wheel.OnPointerUp({});
  eng.RunSeconds(1);
  // Compared exactly: the spring has to land on 0 within the second, since an angle that only
  // creeps towards it would leave a trace of steering.
  EXPECT_EQ(wheel.wheelAngleDeg(), 0);
  EXPECT_EQ(second->controls.steering, 0);
}

TEST_F(PlayerInput, TheWheelTurnsWithThePointersAngleAroundItsHub) {
  eng.engine().vehicles().SelectControlScheme(ControlScheme::SteeringWheel);
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  // With a rectangle the wheel follows the pointer's angle about the centre, in place of the fixed
  // half unit per degree used without one.
  canvas.AddComponent<UiRect>().Fill();
  GameObject& w = eng.CreateObject("Wheel", &canvas);
  w.AddComponent<UiRect>().Place({0, 0}, {300, 300});
  auto& wheel = w.AddComponent<OnScreenControl>();
  wheel.role = OnScreenRole::Wheel;
  eng.RunFrame();
  Vec2 hub = w.GetComponent<UiRect>()->canvasRect().Center();
  wheel.OnPointerDown({});
  // From the top of the wheel a quarter turn clockwise to its right side: steer right 90.
  PointerEvent e;
  e.position = hub + Vec2{100, 0};
  // The pointer's earlier place is position minus delta: hub + (100, 0) - (100, -100) = hub + (0,
  // 100), straight above the hub. Going from there to its right is 90 degrees clockwise, which
  // counts as positive.
  e.delta = Vec2{100, 0} - Vec2{0, 100};
  wheel.OnDrag(e);
  EXPECT_NEAR(wheel.wheelAngleDeg(), 90, 0.01f);
}

TEST_F(PlayerInput, KeyboardInputAddsToTheScreensWhileTheDesktopReportsIt) {
  OnScreenControl& pedal = Control("Accelerator", OnScreenRole::Accelerator);
  eng.RunFrame();
  pedal.OnPointerDown({});
  VehicleSystem& vs = eng.engine().vehicles();
  // Set once and kept: the same values are ignored in the first frame and used in the second, when
  // only deviceActive has changed.
  vs.deviceControls = Controls(0, 1, 0, false);
  eng.RunFrame();
  EXPECT_EQ(second->controls, Controls(1, 0, 0, false));
  vs.deviceActive = true;
  eng.RunFrame();
  EXPECT_EQ(second->controls, Controls(1, 1, 0, false));
}

}  // namespace
}  // namespace bl::test
