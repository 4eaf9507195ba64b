// VehicleController accessors and the tuning presets.
#include <cmath>

#include "platform/engine.h"
#include "runtime/physics_bullet.h"
#include "runtime/runtime_access.h"
#include "runtime/vehicle_sim.h"

namespace bl {

VehicleTuning VehicleTuning::Bus() {
  VehicleTuning t;
  t.massKg = 12000;
  t.bodySizeM = {2.5f, 3.1f, 11.5f};
  t.wheelbaseM = 6.5f;
  t.trackWidthM = 2.1f;
  t.wheelRadiusM = 0.5f;
  // Measured up from the wheel hubs, not the road: with the 0.5 m wheel radius added, the centre
  // of mass sits 1.05 m up.
  t.centreOfMassHeightM = 0.55f;
  t.maxEngineForceN = 20000;
  t.maxBrakeForceN = 80000;
  t.maxSteerDeg = 35;
  // Forward drive fades out over the last tenth of this speed: full pull up to 63 km/h, half at
  // 66.5, none from 70.
  t.topSpeedKmh = 70;
  t.reverseTopSpeedKmh = 15;
  t.suspensionRestM = 0.35f;
  // The wheel mounts are lowered by the resting sag, 9.81 / (4 * 35) or about 0.07 m, so changing
  // this also moves them.
  t.suspensionStiffness = 35;
  t.dampingRelaxation = 4.5f;
  t.dampingCompression = 3.5f;
  t.frictionSlip = 1.4f;
  t.rollInfluence = 0.02f;
  t.steerSpeedDegPerS = 60;
  t.maxLateralAccelMps2 = 4;
  return t;
}

VehicleTuning VehicleTuning::Truck() {
  VehicleTuning t;
  t.massKg = 9000;
  t.bodySizeM = {2.5f, 3.2f, 7.0f};
  t.wheelbaseM = 4.2f;
  t.trackWidthM = 2.0f;
  t.wheelRadiusM = 0.52f;
  t.centreOfMassHeightM = 0.6f;
  t.maxEngineForceN = 18000;
  t.maxBrakeForceN = 60000;
  t.maxSteerDeg = 35;
  t.topSpeedKmh = 80;
  t.reverseTopSpeedKmh = 15;
  t.suspensionRestM = 0.35f;
  t.suspensionStiffness = 35;
  t.dampingRelaxation = 4.5f;
  t.dampingCompression = 3.5f;
  t.frictionSlip = 1.4f;
  t.rollInfluence = 0.03f;
  t.steerSpeedDegPerS = 70;
  // Narrows the steering lock as speed rises: at 10 m/s, atan(4.2 * 4.5 / 100) allows about 10.7
  // degrees instead of 35.
  t.maxLateralAccelMps2 = 4.5f;
  return t;
}

VehicleTuning VehicleTuning::Car() {
  VehicleTuning t;
  t.massKg = 1300;
  t.bodySizeM = {1.8f, 1.4f, 4.3f};
  t.wheelbaseM = 2.6f;
  t.trackWidthM = 1.55f;
  t.wheelRadiusM = 0.33f;
  t.centreOfMassHeightM = 0.3f;
  t.maxEngineForceN = 4500;
  t.maxBrakeForceN = 10000;
  t.maxSteerDeg = 35;
  t.topSpeedKmh = 60;
  t.reverseTopSpeedKmh = 15;
  t.suspensionRestM = 0.25f;
  t.suspensionStiffness = 35;
  t.dampingRelaxation = 4.0f;
  t.dampingCompression = 3.0f;
  t.frictionSlip = 1.6f;
  t.rollInfluence = 0.1f;
  t.steerSpeedDegPerS = 120;
  t.maxLateralAccelMps2 = 6;
  return t;
}

namespace {
// Null while the controller is not registered with a physics world. A record can exist before its
// Bullet vehicle does, so readers of engine and wheel values also check rec->vehicle.
rt::VehicleRecord* Rec(const VehicleController& v) {
  return static_cast<rt::VehicleRecord*>(RuntimeAccess::Backend(v));
}
}  // namespace

void VehicleController::OnEnable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->AddVehicle(*this);
  if (rt::Runtime* r = RuntimeAccess::RuntimeOf(*this)) r->playerControls().Enabled(*this);
}

void VehicleController::OnDisable() {
  if (auto* w = rt::BulletPhysicsWorld::Of(*this)) w->RemoveVehicle(*this);
}

// May follow an earlier OnDisable: removal clears the backend pointer, so a second one finds no
// record and does nothing.
void VehicleController::OnDestroyed() { OnDisable(); }

float VehicleController::forwardSpeedMps() const {
  rt::VehicleRecord* rec = Rec(*this);
  return rec ? rt::ForwardSpeedMps(*rec) : 0.0f;
}

float VehicleController::speedKmh() const { return forwardSpeedMps() * 3.6f; }

float VehicleController::engineRpm() const {
  rt::VehicleRecord* rec = Rec(*this);
  // With no Bullet vehicle there are no simulated revs, so a running engine reads as idling.
  return rec && rec->vehicle ? rec->rpm : (engineOn_ ? tuning.idleRpm : 0.0f);
}

// Reverse is -1 and forward gears count from 1; 0 covers an engine that is off, a held chassis and
// no simulation.
int VehicleController::gear() const {
  rt::VehicleRecord* rec = Rec(*this);
  return rec && rec->vehicle ? rec->gear : 0;
}

float VehicleController::engineLoad() const {
  rt::VehicleRecord* rec = Rec(*this);
  return rec && rec->vehicle ? rec->load : 0.0f;
}

float VehicleController::wheelSlip() const {
  rt::VehicleRecord* rec = Rec(*this);
  return rec && rec->vehicle ? rec->slip : 0.0f;
}

void VehicleController::OnUpdate() {
  if (indicator != blinking_) {
    // A changed indicator restarts the period from zero, so the new signal does not begin partway
    // through a blink.
    blinking_ = indicator;
    blinkS_ = 0;
    return;
  }
  blinkS_ = std::fmod(blinkS_ + engine().time().deltaTime(), kIndicatorPeriodS);
}

float VehicleController::steerAngleDeg() const {
  rt::VehicleRecord* rec = Rec(*this);
  return rec ? rec->steerDeg : 0.0f;
}

float VehicleController::wheelSpinDeg(int wheel) const {
  if (wheel < 0 || wheel >= rt::kWheelCount) {
    engine().log().Error("wheelSpinDeg: no wheel " + std::to_string(wheel) + " on '" + name() +
                         "' (0 to 3)");
    return 0;
  }
  rt::VehicleRecord* rec = Rec(*this);
  if (!rec || !rec->vehicle) return 0;
  float deg = static_cast<float>(rec->vehicle->getWheelInfo(wheel).m_rotation) * kRadToDeg;
  // fmod keeps the sign, so -450 becomes -90 here and 270 below.
  deg = std::fmod(deg, 360.0f);
  return deg < 0 ? deg + 360.0f : deg;
}

}  // namespace bl
