// On-screen driving controls, pedals and dashboard buttons.
#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "runtime/runtime_access.h"

namespace bl {

namespace {

// Degrees per second: a released wheel standing at 270 degrees is centred again in half a second.
constexpr float kWheelReturnDegPerS = 540;
constexpr float kWheelDegPerUnit = 0.5f;  // dragging a wheel that has no rectangle
constexpr float kWheelDeadRadius = 8;     // canvas units around the hub where angles are noise

}  // namespace

// ----------------------------------------------------------------------------- pedals

void PedalButton::OnEnable() {
  if (rt::Runtime* r = RuntimeAccess::RuntimeOf(*this)) r->playerControls().Enabled(*this);
}

// ------------------------------------------------------------------- on-screen controls

void OnScreenControl::OnEnable() {
  if (rt::Runtime* r = RuntimeAccess::RuntimeOf(*this)) r->playerControls().Enabled(*this);
}

void OnScreenControl::OnDisable() {
  // Cleared here because a control disabled while held would otherwise still count as pressed when
  // it returns, and OnUpdate would not bring the wheel back to centre.
  pressed_ = false;
  if (rt::Runtime* r = RuntimeAccess::RuntimeOf(*this)) r->playerControls().Disabled(*this);
}

void OnScreenControl::OnPointerDown(const PointerEvent&) { pressed_ = true; }

void OnScreenControl::OnPointerUp(const PointerEvent&) { pressed_ = false; }

void OnScreenControl::OnDrag(const PointerEvent& e) {
  if (role != OnScreenRole::Wheel) return;
  float turnDeg = 0;
  if (auto* rect = gameObject().GetComponent<UiRect>()) {
    // Turning the wheel: the change of the pointer's angle around the hub. Clockwise on the
    // screen (y up) steers right.
    Vec2 c = rect->canvasRect().Center();
    Vec2 now = e.position - c;
    // The earlier position is rebuilt from the event's delta, so only the change of angle counts
    // and a drag may begin anywhere on the wheel without making it jump.
    Vec2 before = now - e.delta;
    if (now.Magnitude() < kWheelDeadRadius || before.Magnitude() < kWheelDeadRadius) return;
    float d = std::atan2(now.y, now.x) - std::atan2(before.y, before.x);
    // atan2 jumps by a full turn on the left side of the hub: going from 179 to -179 degrees gives
    // -358, which the correction turns into the real +2.
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    turnDeg = -d * kRadToDeg;
  } else {
    turnDeg = e.delta.x * kWheelDegPerUnit;
  }
  // The clamped angle is what is stored, so movement past the lock is dropped and turning back
  // takes effect at once.
  wheelAngle_ = std::clamp(wheelAngle_ + turnDeg, -wheelMaxDeg, wheelMaxDeg);
}

void OnScreenControl::OnUpdate() {
  if (role != OnScreenRole::Wheel || pressed_ || wheelAngle_ == 0) return;
  // Unscaled time lets the wheel centre at the same pace whatever the game's time scale is.
  float back = kWheelReturnDegPerS * engine().time().unscaledDeltaTime();
  // Stopping at exactly zero prevents overshoot and lets the early return above end the motion.
  wheelAngle_ =
      wheelAngle_ > 0 ? std::max(0.0f, wheelAngle_ - back) : std::min(0.0f, wheelAngle_ + back);
}

// ---------------------------------------------------------------------- dashboard

void DashboardButton::Click() {
  VehicleController* v = vehicle.get();
  rt::Runtime* runtime = RuntimeAccess::RuntimeOf(*this);
  // The button's own vehicle comes first; the player's is only a fallback.
  if (!v && runtime) v = runtime->playerControls().PlayerVehicle();
  if (!v) {
    engine().log().Error("dashboard button '" + name() + "': no vehicle to control");
    return;
  }
  // Engine, lights and camera clicks leave this untouched, so their listeners receive equal before
  // and after states.
  const IndicatorState before = v->indicator;
  IndicatorState after = before;
  switch (type) {
    case DashboardButtonType::LeftIndicator:
      // A second press switches the signal off, while a press during hazard (All) changes it to
      // Left alone.
      after = before == IndicatorState::Left ? IndicatorState::Off : IndicatorState::Left;
      break;
    case DashboardButtonType::RightIndicator:
      after = before == IndicatorState::Right ? IndicatorState::Off : IndicatorState::Right;
      break;
    case DashboardButtonType::Hazard:
      after = before == IndicatorState::All ? IndicatorState::Off : IndicatorState::All;
      break;
    case DashboardButtonType::Engine:
      if (v->engineOn())
        v->StopEngine();
      else
        v->StartEngine();
      break;
    case DashboardButtonType::Lights:
      v->lightsOn = !v->lightsOn;
      break;
    case DashboardButtonType::Camera: {
      FollowCamera* cam = runtime ? runtime->playerControls().CameraFollowing(*v) : nullptr;
      if (!cam) {
        engine().log().Error("dashboard button '" + name() + "': no follow camera on the vehicle");
        break;
      }
      cam->CycleFraming();
      break;
    }
  }
  // Stored before the listeners run, so they find the vehicle already in its new state.
  v->indicator = after;
  // A listener may destroy the vehicle, so it is fetched again through the Ref before the lamp is
  // refreshed.
  Ref<VehicleController> keep(v);
  // By index: a listener may add another.
  for (size_t i = 0; i < onClicked.size(); ++i)
    if (onClicked[i]) onClicked[i](type, before, after);
  if (VehicleController* still = keep.get()) refreshLook(*still);
}

// The lamp is read from the vehicle instead of being toggled, so it is right even after something
// else changed the state. During hazard both side lamps are dark, because All is neither Left nor
// Right.
void DashboardButton::refreshLook(VehicleController& v) {
  switch (type) {
    case DashboardButtonType::LeftIndicator:
      lit_ = v.indicator == IndicatorState::Left;
      break;
    case DashboardButtonType::RightIndicator:
      lit_ = v.indicator == IndicatorState::Right;
      break;
    case DashboardButtonType::Hazard:
      lit_ = v.indicator == IndicatorState::All;
      break;
    case DashboardButtonType::Engine:
      lit_ = v.engineOn();
      break;
    case DashboardButtonType::Lights:
      lit_ = v.lightsOn;
      break;
    case DashboardButtonType::Camera:
      lit_ = false;
      break;
  }
}

}  // namespace bl
