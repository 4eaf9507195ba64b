#pragma once
// The vehicle package: a driven vehicle on a raycast-vehicle simulation, the follow camera, the
// on-screen control schemes with their pedal and dashboard buttons.
//
// Per frame the runtime builds the player's controls from the selected on-screen scheme, the
// keyboard / game pad, or an override (autopilot, tests), then applies the pedals: when both the
// brake and the reverse pedal are held the vehicle brakes to a stand.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace bl {

enum class IndicatorState { Off, Left, Right, All };
// The flasher: an indicator or the hazard lights are lit for the first half of each period,
// from the moment they are switched on.
inline constexpr float kIndicatorPeriodS = 0.8f;
enum class ControlScheme { TouchButtons = 0, SteeringWheel = 1, Tilt = 2 };

// Controls are a plain value between input devices and the vehicle, so runs can be replayed.
struct VehicleControls {
  float throttle = 0;  // 0..1
  float steering = 0;  // -1 full left .. 1 full right
  float brake = 0;     // 0..1
  bool reverse = false;
  void Reset() { *this = {}; }
  bool operator==(const VehicleControls&) const = default;
};

struct VehicleTuning {
  float massKg = 12000;
  Vec3 bodySizeM{2.5f, 3.0f, 11.5f};  // width, height, length of the chassis box
  float wheelbaseM = 6.5f;
  float trackWidthM = 2.2f;
  float wheelRadiusM = 0.5f;
  float centreOfMassHeightM = 0.6f;  // above the wheel axles
  float maxEngineForceN = 16000;
  float maxBrakeForceN = 30000;
  float maxSteerDeg = 32;
  float topSpeedKmh = 75;
  float reverseTopSpeedKmh = 20;
  float suspensionRestM = 0.35f;
  float suspensionStiffness = 35;
  float dampingRelaxation = 4.0f;
  float dampingCompression = 3.0f;
  float frictionSlip = 2.5f;
  float rollInfluence = 0.05f;
  float steerSpeedDegPerS = 90;   // how fast the front wheels turn towards the command
  float maxLateralAccelMps2 = 5;  // steering lock is reduced with speed to stay within it
  // Engine and automatic gearbox, for the sound and the dashboard; they do not change the drive.
  float idleRpm = 650;
  float maxRpm = 2300;
  float upshiftRpm = 1800;
  float downshiftRpm = 1000;
  std::vector<float> gearRatios{22, 13, 8, 5.2f};  // engine turns per wheel turn, 1st gear up

  static VehicleTuning Bus();
  static VehicleTuning Truck();
  static VehicleTuning Car();
};

class VehicleController : public Component {
 public:
  VehicleTuning tuning;
  // The controls applied this frame. For the player's vehicle the runtime writes them from the
  // input sources before updates; for traffic the driving component writes them.
  VehicleControls controls;
  bool playerControlled = true;
  IndicatorState indicator = IndicatorState::Off;
  bool lightsOn = false;

  bool engineOn() const { return engineOn_; }
  // No drive torque until StartEngine.
  void StopEngine() { engineOn_ = false; }
  void StartEngine() { engineOn_ = true; }

  float speedKmh() const;  // signed along the vehicle's forward axis
  float forwardSpeedMps() const;
  float steerAngleDeg() const;          // front wheels, for drawing
  float wheelSpinDeg(int wheel) const;  // 0 FL, 1 FR, 2 RL, 3 RR
  // The engine as the simulation runs it: revs, the gear (-1 reverse, 0 neutral: engine off or
  // held at a stand, 1.. forward), how hard it pulls (0 coasting .. 1 full throttle at full
  // torque; it drops while a gear changes) and how much the tyres slip (0 grip .. 1 sliding).
  float engineRpm() const;
  int gear() const;
  float engineLoad() const;
  float wheelSlip() const;
  // Whether the flasher shows the indicator (or the hazard lights) lit now.
  bool indicatorLit() const {
    return indicator != IndicatorState::Off &&
           (indicator != blinking_ || blinkS_ < kIndicatorPeriodS / 2);
  }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroyed() override;
  void OnUpdate() override;  // runs the flasher

 private:
  friend class RuntimeAccess;
  void* backend_ = nullptr;  // runtime-owned simulation data
  bool engineOn_ = true;
  IndicatorState blinking_ = IndicatorState::Off;
  float blinkS_ = 0;
};

// Follows a vehicle from behind and above. The framing puts the vehicle low in the picture with
// the road ahead in view, looking further ahead the faster it goes; scenery between the vehicle
// and the camera pulls the camera in front of it.
class FollowCamera : public Component {
 public:
  // Three framings, cycled by the camera button and the C key: 0 chase, 1 high and far, 2 close.
  static constexpr int kFramingCount = 3;

  Ref<GameObject> target;
  float chaseDistanceM = 16;  // behind the vehicle's middle, before the framing's scale
  float chaseHeightM = 2;     // above the road, before the framing's rise
  float lookHeightM = 1.5f;
  float lookAheadM = 8;          // the aim point runs this far ahead of the vehicle ...
  float lookAheadPerMps = 0.5f;  // ... and this much further per m/s of speed
  float maxLookAheadM = 24;
  float positionStiffness = 6;  // per second
  float rotationStiffness = 8;
  bool avoidScenery = true;
  void OnEnable() override;  // the first late update after it snaps into place
  void OnLateUpdate() override;
  // Jumps to the chase position at once (after a teleport or at set-up).
  void Snap();
  int framing() const { return framing_; }
  void SetFraming(int f);
  void CycleFraming() { SetFraming((framing_ + 1) % kFramingCount); }
  // Where the camera looks from on the vehicle when checking for scenery in the way.
  Vec3 AnchorPoint() const;
  // Where the framing puts the camera and what it aims at, before any pull-in for scenery.
  Vec3 ChasePoint() const;
  Vec3 AimPoint() const;

  FollowCamera();
  ~FollowCamera() override;
  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;  // what the view keeps between frames
  bool snapped_ = false;
  int framing_ = 0;
  float pulledInM_ = -1;  // distance from the anchor the camera keeps to clear scenery; -1 free
};

enum class PedalKind { Brake, Reverse };

// An on-screen pedal. Held while a finger presses it, or for the frame in which SetHeld runs.
class PedalButton : public Component {
 public:
  PedalKind kind = PedalKind::Brake;
  void SetHeld() { heldFrame_ = true; }
  bool held() const { return pressed_ || heldFrame_; }
  bool pressed() const { return pressed_; }
  void ClearFrame() { heldFrame_ = false; }  // runtime, after the vehicle reads it

  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent&) override { pressed_ = true; }
  void OnPointerUp(const PointerEvent&) override { pressed_ = false; }
  void OnEnable() override;
  void OnDisable() override { pressed_ = false; }

 private:
  bool pressed_ = false;
  bool heldFrame_ = false;
};

// Parts of the on-screen control schemes: steering buttons and accelerator (touch buttons),
// the wheel (steering wheel scheme). Each is shown only under its scheme.
enum class OnScreenRole { SteerLeft, SteerRight, Accelerator, Wheel };

class OnScreenControl : public Component {
 public:
  OnScreenRole role = OnScreenRole::Accelerator;
  std::vector<ControlScheme> shownUnder;  // empty: every scheme
  bool pressed() const { return pressed_; }
  float wheelAngleDeg() const { return wheelAngle_; }  // Wheel role: -450..450
  float wheelMaxDeg = 450;

  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnEnable() override;
  void OnDisable() override;  // a hidden control is released
  void OnUpdate() override;   // the wheel springs back when released

 private:
  bool pressed_ = false;
  float wheelAngle_ = 0;
};

enum class DashboardButtonType { LeftIndicator, RightIndicator, Hazard, Engine, Lights, Camera };

class DashboardButton : public Component {
 public:
  DashboardButtonType type = DashboardButtonType::Hazard;
  Ref<VehicleController> vehicle;  // empty: the player's vehicle
  // Run after the state change, with the state before and after (indicator buttons).
  std::vector<std::function<void(DashboardButtonType, IndicatorState before, IndicatorState after)>>
      onClicked;
  void Click();
  bool lit() const { return lit_; }  // the button's own look

  bool AcceptsPointer() const override { return true; }
  void OnPointerClick(const PointerEvent&) override { Click(); }

 private:
  void refreshLook(VehicleController& v);
  bool lit_ = false;
};

class VehicleSystem {
 public:
  ControlScheme controlScheme() const { return scheme_; }
  void SelectControlScheme(ControlScheme s) {
    scheme_ = s;
    ++schemeChanges_;
  }
  int schemeChangeCount() const { return schemeChanges_; }

  // When set, these controls drive the player's vehicle instead of the on-screen and keyboard
  // input (the autopilot and tests use it). Pedals still apply on top.
  std::optional<VehicleControls> overrideControls;
  // Written by the desktop each frame from keyboard / game pad; combined with on-screen input.
  VehicleControls deviceControls;
  bool deviceActive = false;

 private:
  ControlScheme scheme_ = ControlScheme::TouchButtons;
  int schemeChanges_ = 0;
};

}  // namespace bl
