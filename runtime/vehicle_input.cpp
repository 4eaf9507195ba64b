/*
 * Merges the player's input sources into one set of vehicle controls. An override replaces both
 * scheme and device input, but the pedals still act on top of it, and clamping comes last.
 */
#include "runtime/vehicle_input.h"

#include <algorithm>

namespace bl::rt {

VehicleControls CombinePlayerControls(const PlayerInputSources& in) {
  VehicleControls c;
  if (in.override) {
    c = *in.override;
  } else {
    switch (in.scheme) {
      case ControlScheme::TouchButtons:
        c.steering = (in.steerRight ? 1.0f : 0.0f) - (in.steerLeft ? 1.0f : 0.0f);
        break;
      case ControlScheme::SteeringWheel:
        // Half of a 450 degree lock, 225, steers 0.5; the check on the maximum avoids dividing by
        // zero.
        if (in.haveWheel && in.wheelMaxDeg > 0) c.steering = in.wheelAngleDeg / in.wheelMaxDeg;
        break;
      case ControlScheme::Tilt:
        c.steering = in.tilt;
        break;
    }
    c.throttle = in.accelerator ? 1.0f : 0.0f;
    if (in.deviceActive) {
      c.throttle = std::max(c.throttle, in.device.throttle);
      // Steering adds up, so opposite inputs cancel; the final clamp catches sums beyond 1.
      c.steering += in.device.steering;
      c.brake = std::max(c.brake, in.device.brake);
      c.reverse = c.reverse || in.device.reverse;
    }
  }
  if (in.brakePedal && in.reversePedal) {
    c.throttle = 0;
    c.brake = 1;
    c.reverse = false;
  } else if (in.brakePedal) {
    c.throttle = 0;
    c.brake = 1;
  } else if (in.reversePedal) {
    c.reverse = true;
    c.throttle = 1;
    c.brake = 0;
  }
  c.throttle = std::clamp(c.throttle, 0.0f, 1.0f);
  c.steering = std::clamp(c.steering, -1.0f, 1.0f);
  c.brake = std::clamp(c.brake, 0.0f, 1.0f);
  return c;
}

}  // namespace bl::rt
