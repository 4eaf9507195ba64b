/*
 * Each frame, adds up how long an active vehicle has been off the chosen map's drivable surface
 * and, once the grace time is reached, logs the reason and calls the fail callback a single time.
 */
#include "scenes/drivable_area.h"

#include "platform/engine.h"

namespace bl::scenes {

void DrivableAreaWatch::OnUpdate() {
  if (!chosen_) {
    chosen_ = true;
    if (chooseMap) map_ = chooseMap();
  }
  if (!map_ || failed_ || !vehicle || !fail) return;
  if (ended && ended()) return;
  GameObject* v = vehicle();
  if (!v || !v->activeInHierarchy()) return;
  const Vec3 p = v->transform().position();
  const bool below = p.y < map_->SurfaceAt(p.x, p.z) - fallM;
  const bool off = below || !map_->OnDrivable(p, marginM);
  if (!off) {
    // One good frame clears the count: 0.6 s off, back on, then 0.6 s off does not fail.
    off_ = 0;
    return;
  }
  off_ += engine().time().deltaTime();
  if (off_ < graceS) return;
  failed_ = true;
  engine().log().Write(below ? "DrivableArea: fell below the ground"
                             : "DrivableArea: left the road");
  fail();
}

}  // namespace bl::scenes
