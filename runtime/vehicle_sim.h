#pragma once
// Raycast-vehicle geometry shared by the physics world and the vehicle accessors.
//
// A vehicle object's origin sits on the road, midway between the axles; +z is forward, +x
// right. Wheels 0 FL, 1 FR, 2 RL, 3 RR; the rear wheels drive.
#include <LinearMath/btVector3.h>

#include "platform/vehicle.h"

namespace bl::rt {

struct VehicleRecord;

constexpr int kWheelCount = 4;

// Centre of mass in the vehicle object's frame.
btVector3 ChassisCentreOfMass(const VehicleRecord& v);
btVector3 ChassisCentreOfMass(const VehicleTuning& t);
// Wheel hub mount in the object's frame, placed so that the loaded wheels touch y = 0.
btVector3 WheelMountPoint(const VehicleTuning& t, int wheel);
// Forward speed of a simulated vehicle, m/s (0 when it has no simulation yet).
float ForwardSpeedMps(const VehicleRecord& v);

}  // namespace bl::rt
