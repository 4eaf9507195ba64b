#pragma once
// The player's controls for one frame, from whatever input sources are live: an override
// (autopilot, tests), the selected on-screen scheme, the keyboard / game pad, and the pedals.
#include <optional>

#include "platform/vehicle.h"

namespace bl::rt {

struct PlayerInputSources {
  ControlScheme scheme = ControlScheme::TouchButtons;
  std::optional<VehicleControls> override;
  // On-screen controls that are live this frame.
  bool steerLeft = false;
  bool steerRight = false;
  bool accelerator = false;
  bool haveWheel = false;
  float wheelAngleDeg = 0;
  float wheelMaxDeg = 450;
  float tilt = 0;  // -1..1
  // Keyboard / game pad.
  bool deviceActive = false;
  VehicleControls device;
  // Pedals: held by a finger or for the frame by game code.
  bool brakePedal = false;
  bool reversePedal = false;
};

// Override, else scheme input combined with the device; then the pedals on top: the brake pedal
// brakes, the reverse pedal drives backwards, and both together brake to a stand.
VehicleControls CombinePlayerControls(const PlayerInputSources& in);

}  // namespace bl::rt
