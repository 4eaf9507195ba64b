#pragma once
// The six drivable buses of the bus levels: one physics body and raycast vehicle each, the bus
// trigger handler wired to the scene's cameras and HUD, doors and kneeling body, seated
// passengers, the boarding and leaving paths with their end volumes, headlights, fireworks and
// the paint of the chosen skin.
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/scene.h"
#include "platform/vehicle.h"
#include "scenes/hud_builder.h"

namespace bl::scenes {

constexpr int kBusCount = 6;

// Where the passengers meet the bus, in the bus's own frame (+x right, +z forward): the front
// door on the right side, and the end of the leaving path on the pavement.
inline constexpr Vec3 kBusDoorLocal{1.7f, 0, 4.35f};
inline constexpr Vec3 kBusDropEndLocal{5.6f, 0, 5.8f};

// The model each bus is drawn with (assets/models/), in bus order: the garage shows the bus the
// levels drive.
inline constexpr const char* kBusModels[kBusCount] = {"bus_city", "bus_double",   "bus_articulated",
                                                      "bus_midi", "bus_electric", "bus_coach"};

// The body paint and the seat colour bus `busNumber` wears in skin `skin` (0 to 3, the
// showroom's "TruckSkin"): the levels paint the driven bus with them and the garage shows each
// bus in them, so what the garage shows is what the level drives.
MaterialRef BusSkinPaint(int busNumber, int skin);
MaterialRef BusSeatPaint(int busNumber, int skin);

// The six models differ in their drive and their looks.
VehicleTuning BusTuning(int busNumber);

// What every bus's handler refers to (shared by all six).
struct BusSceneRefs {
  Ref<GameObject> driveCam, pickCam, dropCam, endCam;
  BusHud hud;
};

// What a destination sign reads: the route number and the last stop, in capitals, "Road" and
// the like shortened and the name cut so that it fits the sign's 14 places.
std::string RouteSignText(int routeNumber, const std::string& lastStop);

// Lives in a level's group: while the level runs, every bus shows the level's route on its
// destination sign (the body model's third material; a bus with none says it is not in
// service).
class DestinationSign : public Component {
 public:
  MaterialRef sign;
  std::vector<Ref<GameObject>> buses;
  void OnLateUpdate() override;

 private:
  // Each bus's body model as last looked up, with its bus's components then (other callers ask
  // the bus for other components every frame, so its own lookup keeps no answer for this one).
  struct Body {
    Ref<MeshRenderer> renderer;
    uint32_t components = 0;
  };
  std::vector<Body> bodies_;
};

// Builds the six buses, inactive (the level manager activates the chosen one).
std::vector<Ref<GameObject>> BuildBuses(Scene& scene, const BusSceneRefs& refs);

}  // namespace bl::scenes
