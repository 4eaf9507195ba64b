#pragma once
// Traffic that drives its lane and keeps its distance from whatever is ahead of it in that lane,
// the player's vehicle included. Cars move kinematically along the lane; their bodies still
// block, and their trigger volumes tell the level about contacts.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "scenes/city_map.h"

namespace bl::scenes {

class TrafficCar;

// The cars sharing one lane (the builder fills it; the cars read it every frame).
struct TrafficLane {
  std::shared_ptr<const LanePath> path;
  std::vector<Ref<TrafficCar>> cars;
  Ref<GameObject> player;  // the vehicle the cars must not run into
  bool loop = true;        // back to the start of the lane at its end
};

class TrafficCar : public Component {
 public:
  std::shared_ptr<TrafficLane> lane;
  float cruiseMps = 8;
  float lengthM = 4.6f;
  float s = 0;  // position along the lane
  float speedMps = 0;
  float accelMps2 = 2.5f;
  float brakeMps2 = 7;
  float minGapM = 7;  // bumper to bumper when stopped behind something

  void OnStart() override;
  void OnUpdate() override;
  // Gap to the nearest thing ahead in the lane, bumper to bumper (a large value when clear).
  float GapAhead() const;

 private:
  void Place();
  float playerHint_ = -1;
};

// Traffic models, chosen by a car's number: 0 car, 1 taxi, 2 van.
inline constexpr int kTrafficKinds = 6;
inline int TrafficKind(int n) { return n % kTrafficKinds; }

// Car number `n` of a level group, `laneS` along its lane: its model in `paint`, a kinematic
// body that blocks, a slightly larger trigger volume ("HitVolume", a child) for contacts, both
// tagged `tag`, and its place among the lane's cars.
TrafficCar& AddTrafficCar(Scene& scene, GameObject& group, int n,
                          const std::shared_ptr<TrafficLane>& lane, float laneS, float speedKmh,
                          const MaterialRef& paint, std::string_view tag);

}  // namespace bl::scenes
