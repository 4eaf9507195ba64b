/*
 * Puts the riders under the bus the level manager chose and makes it the drive camera's target;
 * with no manager or no bus it logs a line and changes nothing.
 */
#include "scenes/bus_rig.h"

#include "platform/engine.h"

namespace bl::scenes {

void SelectedBusRig::OnSetUp() {
  Game_Managar* manager = Game_Managar::Instance.get();
  GameObject* bus = manager ? manager->PlayerBus.get() : nullptr;
  if (!bus) {
    engine().log().Write("SelectedBusRig: no bus was chosen; the arrow and cameras stay put");
    return;
  }
  for (const Ref<GameObject>& r : riders)
    if (GameObject* o = r.get()) o->SetParent(bus, /*keepWorld=*/false);
  if (FollowCamera* cam = driveCam.get()) {
    cam->target = bus;
    cam->Snap();
  }
}

}  // namespace bl::scenes
