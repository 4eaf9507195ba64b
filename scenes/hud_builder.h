#pragma once
// The bus level's HUD and panels: the driving controls of every scheme, the dashboard and
// indicator buttons, the chances read-out, the cinematic border, the screen flashes, and the
// completion, failure, pause, loading and advert-cover panels, wired to a level manager.
#include <string>
#include <string_view>
#include <vector>

#include "levels/game_managar.h"
#include "platform/animation.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace bl {
class Pick_Passengers;
class Drop_Passenger;
}  // namespace bl

namespace bl::scenes {

// Object names of the HUD that the scene's other builders and tests look up (the buttons the
// autopilot and players press are in scenes/scene_names.h).
namespace hud_names {
inline constexpr std::string_view Canvas = "BusHUD";
inline constexpr std::string_view AllControls = "AllControls";
inline constexpr std::string_view SteerLeft = "SteerLeftBtn";
inline constexpr std::string_view SteerRight = "SteerRightBtn";
inline constexpr std::string_view Accelerator = "AcceleratorBtn";
inline constexpr std::string_view Wheel = "SteeringWheel";
inline constexpr std::string_view Brake = "BrakeBtn";
inline constexpr std::string_view Reverse = "ReverseBtn";
inline constexpr std::string_view Horn = "HornBtn";        // press and hold
inline constexpr std::string_view BusHorn = "BusHornBtn";  // a random horn clip
// The indicator cluster: left, hazard, right; the arrows are the level manager's indicator
// images too.
inline constexpr std::string_view LeftDash = "LeftIndicatorDashBtn";
inline constexpr std::string_view RightDash = "RightIndicatorDashBtn";
inline constexpr std::string_view Hazard = "HazardBtn";
inline constexpr std::string_view Lights = "LightsBtn";
inline constexpr std::string_view Camera = "CameraBtn";
inline constexpr std::string_view Speed = "SpeedText";
inline constexpr std::string_view Gear = "GearText";
inline constexpr std::string_view Passengers = "PassengersText";
inline constexpr std::string_view NextStop = "NextStopText";      // what the next stop is for
inline constexpr std::string_view NextStopName = "NextStopName";  // its name, as it stands
inline constexpr std::string_view NextStopDistance = "NextStopDistance";
inline constexpr std::string_view SoundSlider = "SoundSlider";
inline constexpr std::string_view MusicSlider = "MusicSlider";
inline constexpr std::string_view DropLast = "DropLast";  // destination hint, hidden when parking
}  // namespace hud_names

// The speedometer: whole km/h and the selector letter (D, N, R) of the level's bus.
class DriveReadout : public Component {
 public:
  Ref<VehicleController> vehicle;  // empty: the bus the level chose
  Ref<UiText> speed, gearText;
  void OnLateUpdate() override;

 private:
  int shownKmh_ = -1;
};

// On an indicator image: its lamp (first child) flashes with the bus's flasher while shown.
class FlasherLamp : public Component {
 public:
  Ref<VehicleController> vehicle;  // empty: the bus the level chose
  void OnLateUpdate() override;
};

// On a stop: its name from the level file (a place name, shown as it stands).
class StopName : public Component {
 public:
  std::string name;
};

// Passengers aboard and the next stop: what it is for, its name and its distance; hidden where
// no stop is served. The stops are read from the live level group's StopOrder, in route order.
class JobStatus : public Component {
 public:
  Ref<VehicleController> vehicle;  // empty: the bus the level chose
  Ref<UiText> passengers, nextStop, nextName, distance;
  void OnStart() override;
  void OnLateUpdate() override;
  // The texts of nextStop for a pick-up, a drop-off, the last drop-off, and when all are served.
  static constexpr std::string_view kPickUp = "Next pick-up", kDropOff = "Next drop-off",
                                    kLastStop = "Last stop", kFinish = "To the finish";

 private:
  // Each stop with the parts read every frame, looked up once.
  struct Stop {
    Ref<GameObject> object;
    Ref<Pick_Passengers> pick;
    Ref<Drop_Passenger> drop;
    Ref<StopName> name;
  };
  std::vector<Stop> stops_;
  // A number as last written out (most frames show the numbers of the frame before).
  struct Shown {
    long value = -1;
    std::string text;
  };
  Shown aboard_, metres_;
};

// What the bus and the level features need from the HUD.
struct BusHud {
  Ref<GameObject> canvas;
  Ref<GameObject> allControls;  // the driving controls (inside the manager's UIAllControls)
  Ref<GameObject> border;       // cinematic border with "UIBorderIn" / "UIBorderOut"
  Ref<GameObject> collisionNotice;
  Ref<PedalButton> brake, reverse;
};

// Builds the HUD under a canvas of `scene` and fills every HUD and panel field of `manager`
// (its buttons call the manager's operations).
BusHud BuildBusHud(Scene& scene, Game_Managar& manager);

}  // namespace bl::scenes
