/*
 * Assembles a vehicle's body, box and controller from one tuning, so mass and size agree.
 */
#include "runtime/vehicle_setup.h"

namespace bl::rt {

float ChassisClearanceM(const VehicleTuning& tuning) { return tuning.wheelRadiusM * 0.7f; }

VehicleParts AddVehicle(GameObject& obj, const VehicleTuning& tuning, bool playerControlled) {
  auto& body = obj.AddComponent<RigidBody>();
  body.massKg = tuning.massKg;
  auto& box = obj.AddComponent<BoxCollider>();
  box.size = tuning.bodySizeM;
  // For the bus the underside is at 0.35 m and the centre at 0.35 + 1.55 = 1.9 m.
  box.center = {0, ChassisClearanceM(tuning) + tuning.bodySizeM.y * 0.5f, 0};
  auto& vc = obj.AddComponent<VehicleController>();
  vc.tuning = tuning;
  vc.playerControlled = playerControlled;
  return {body, box, vc};
}

}  // namespace bl::rt
