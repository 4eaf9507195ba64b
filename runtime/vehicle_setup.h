#pragma once
// Building a drivable vehicle object: the chassis body, its box and the controller, laid out
// the way the simulation expects (origin on the road between the axles, +z forward).
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace bl::rt {

struct VehicleParts {
  RigidBody& body;
  BoxCollider& box;
  VehicleController& controller;
};

// Adds the three components to `obj`. The box is the tuning's body size, its underside a
// little above the wheel hubs' lowest point so the chassis clears the road.
VehicleParts AddVehicle(GameObject& obj, const VehicleTuning& tuning, bool playerControlled);

// Height of the chassis box's underside above the road.
float ChassisClearanceM(const VehicleTuning& tuning);

}  // namespace bl::rt
