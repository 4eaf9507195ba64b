#pragma once
// The player's side of driving: the on-screen controls and pedals, the follow cameras, the input
// sources and the vehicle they drive. It runs as a frame phase of its own, after the starts and
// before time advances: it shows the selected scheme's controls (their OnEnable and OnDisable run
// here) and writes the player vehicle's controls, which physics only reads.
//
// Controls, pedals, cameras and vehicles sign in when they are switched on. An on-screen control
// without schemes signs out when switched off; one that lists schemes in `shownUnder` stays known
// while hidden (its scheme may show it again), and so do pedals (game code may hold a hidden
// one for a frame).
#include <vector>

#include "platform/vehicle.h"
#include "runtime/vehicle_input.h"

namespace bl {
class Engine;
}

namespace bl::rt {

class PlayerControls {
 public:
  explicit PlayerControls(Engine& engine) : engine_(engine) {}
  PlayerControls(const PlayerControls&) = delete;
  PlayerControls& operator=(const PlayerControls&) = delete;

  // From the components' enable and disable hooks. Twice, or what is not there, is harmless.
  void Enabled(OnScreenControl& c);
  void Disabled(OnScreenControl& c);
  void Enabled(PedalButton& p);
  void Enabled(FollowCamera& cam);
  void Enabled(VehicleController& v);

  // The frame phase.
  void Run();

  // The vehicle the player drives: the one a live follow camera targets, else the first live
  // player-controlled vehicle.
  VehicleController* PlayerVehicle();
  // A live follow camera whose target is this vehicle (or, failing that, any live one).
  FollowCamera* CameraFollowing(const VehicleController& v);

 private:
  void ShowSchemeControls();

  Engine& engine_;
  // In the order they first signed in; handles of destroyed ones are dropped as they are met.
  std::vector<Ref<OnScreenControl>> controls_;
  std::vector<Ref<PedalButton>> pedals_;
  std::vector<Ref<FollowCamera>> cameras_;
  std::vector<Ref<VehicleController>> vehicles_;
  PlayerInputSources inputSources_;
  bool controlsChanged_ = true;
  int lastSchemeChanges_ = -1;
};

}  // namespace bl::rt
