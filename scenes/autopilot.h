#pragma once
// Drives the player's vehicle along the active level's route through the vehicle's inputs only
// (throttle, steering, brake): slow into stops, checkposts and loading points, keep behind
// traffic in the lane, stop at the end. It never moves the vehicle by hand.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/vehicle.h"
#include "scenes/level_route.h"
#include "scenes/traffic.h"

namespace bl::scenes {

// The speed the bends of a lane allow within 48 m ahead of a distance along it: at each of a
// few points ahead, the turn over a 4 m chord, the corner speed it allows and the speed that
// still reaches it at a gentle deceleration. The points land on the lane's segments, and each
// pair of segments gives the same corner speed whatever the distance: it is kept per pair.
class BendLimit {
 public:
  // The lowest of `limitKmh` and what the bends allow from `s`.
  float Kmh(const std::shared_ptr<const LanePath>& lane, float s, float limitKmh);

 private:
  static float Corner(const LanePath& lane, size_t from, size_t to, float* memo);

  std::shared_ptr<const LanePath> lane_;  // held, so another lane never takes its address
  size_t points_ = 0;
  std::vector<float> corner_;  // per segment and segments on to the chord's end; NaN: unknown
  std::vector<uint32_t> bendsBefore_;  // segments before each that start a chord that bends
};

class Autopilot {
 public:
  explicit Autopilot(Engine& engine) : engine_(engine) {}

  float cruiseKmh = 34;
  float arriveKmh = 13;
  float parkingKmh = 14;

  // Presses a UI button by object name, as a player would (the UI system's press); when set,
  // the autopilot chooses a cargo in the cargo panel and confirms it.
  std::function<bool(std::string_view)> pressButton;

  // Call once per frame before the frame runs. Writes vehicles().overrideControls, or clears it
  // when there is nothing to drive.
  void Tick();
  void Release() { engine_.vehicles().overrideControls.reset(); }

  // What it last decided, for tests and diagnostics.
  float routeS() const { return s_; }
  float targetKmh() const { return targetKmh_; }

 private:
  void Rediscover();
  float TrafficGapAhead(const LanePath& lane) const;

  Engine& engine_;
  Ref<LevelRoute> route_;
  Ref<VehicleController> vehicle_;
  std::shared_ptr<TrafficLane> ownLane_;
  void HandlePanels();
  float s_ = -1;
  uint64_t panelCooldownFrame_ = 0;
  float targetKmh_ = 0;
  BendLimit bends_;
};

}  // namespace bl::scenes
