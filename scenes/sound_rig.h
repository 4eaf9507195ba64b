#pragma once
// Sound set-ups the scene builders share: the driven vehicle's sounds and the group levels a
// scene starts with.
#include "platform/scene.h"
#include "platform/vehicle.h"
#include "presentation/vehicle_sounds.h"

namespace bl::scenes {

// Engine, squeal, brake, indicator and reverse sources on children of `vehicle`, driven by a
// VehicleSounds component on it.
VehicleSounds& AddVehicleSounds(Scene& scene, GameObject& vehicle, VehicleController& controller);

// At set-up the Sound and Music levels come from the stored settings, so a scene without a
// settings slider of its own (the cargo missions) is heard as the player set it.
void AddStoredAudioLevels(Scene& scene);

// A jingle that plays each time `panel` is shown (the win and fail panels).
void AddJingle(GameObject& panel, const char* clip, float lengthS);

}  // namespace bl::scenes
