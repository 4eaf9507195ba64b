/*
 * Adds up frame time while a geometric wheel test and a speed limit both hold, then latches the
 * win so the finish sequence is started at most once.
 */
#include "scenes/parking_bay.h"

#include <cmath>

#include "levels/game_managar.h"
#include "levels/player_bus_collider.h"
#include "platform/engine.h"
#include "platform/vehicle.h"

namespace bl::scenes {

bool ParkingBay::BusInside() const {
  const Game_Managar* gm = Game_Managar::Instance.get();
  const GameObject* bus = gm ? gm->PlayerBus.get() : nullptr;
  const VehicleController* v = bus ? bus->GetComponent<VehicleController>() : nullptr;
  if (!v) return false;
  const Transform& bay = transform();
  const Transform& t = bus->transform();
  // Wheel points come from the tuning's track and wheelbase, centred on the bus position; body
  // overhang is not tested.
  const float halfTrack = v->tuning.trackWidthM / 2, halfBase = v->tuning.wheelbaseM / 2;
  for (float x : {-halfTrack, halfTrack}) {
    for (float z : {-halfBase, halfBase}) {
      const Vec3 wheel = t.position() + t.right() * x + t.forward() * z;
      Vec3 rel = wheel - bay.position();
      // Measured along the bay's own axes, so the bay may be turned; at widthM 4.2 a wheel may be
      // 2.1 m off the centre line.
      const float across = Dot(rel, bay.right()), along = Dot(rel, bay.forward());
      if (std::fabs(across) > widthM / 2 || std::fabs(along) > lengthM / 2) return false;
    }
  }
  return true;
}

void ParkingBay::OnUpdate() {
  if (won_) return;
  const Game_Managar* gm = Game_Managar::Instance.get();
  const GameObject* bus = gm ? gm->PlayerBus.get() : nullptr;
  const VehicleController* v = bus ? bus->GetComponent<VehicleController>() : nullptr;
  if (!v || !BusInside() || std::fabs(v->speedKmh()) >= slowKmh) {
    // The hold must be unbroken: 0.6 s inside, then one failing frame, starts again from zero.
    inside_ = 0;
    return;
  }
  inside_ += engine().time().deltaTime();
  if (inside_ < holdS) return;
  won_ = true;
  if (Player_Bus_Collider* pbc = Player_Bus_Collider::instance.get())
    pbc->StartSequence("CheckPointRaceWin", pbc->CheckPointRaceWin());
}

}  // namespace bl::scenes
