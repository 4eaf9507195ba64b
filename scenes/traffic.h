#pragma once
// Traffic that drives its lane and keeps its distance from whatever is ahead of it in that lane,
// the player's vehicle included. Cars move kinematically along the lane; their bodies still
// block, and their trigger volumes tell the level about contacts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"

namespace bl::scenes {

class TrafficCar;

// The cars sharing one lane, kept in order along it, so each car finds the one ahead of it in
// constant time. Once a frame, before its first car moves, the lane sorts its cars again (they
// change places only when one comes round to the start), notes which of them are live (so no
// car walks another's parent chain) and finds where the player's vehicle stands in it. Stop
// lines (red lights) are the lane's too.
struct TrafficLane {
  std::shared_ptr<const LanePath> path;
  std::vector<Ref<TrafficCar>> cars;  // the builder appends; sorted by s once a frame
  Ref<GameObject> player;             // the vehicle the cars must not run into
  bool loop = true;                   // back to the start of the lane at its end
  // The traffic lights along the lane (none where there are no lights).
  LaneLights lightAhead;
  // Where the lane's cars wait for cross traffic and people crossing (none when null).
  std::shared_ptr<HoldLines> holds;

  // Called by the cars; does its work once per frame.
  void Refresh(uint64_t frame) {
    if (frame != frame_) Rebuild(frame);
  }
  // Every car of the lane in order (switched-off ones too) as of the last refresh, until the
  // frame ends (when cars may be destroyed).
  const std::vector<TrafficCar*>& sorted() const { return order_; }
  // The player's nearest point in this lane (distance along it), or a negative value when the
  // player is not in the lane. Its points are looked for only when first asked in a frame.
  float playerS() const {
    if (playerPending_) PlayerNear();
    return playerS_;
  }
  // No answer of playerS() this frame lies beyond this: who stands further on needs none.
  float playerFurthest() const { return playerFurthest_; }

 private:
  friend class TrafficCar;
  void Rebuild(uint64_t frame);
  uint64_t frame_ = ~uint64_t{0};
  std::vector<TrafficCar*> order_;  // the cars as sorted this frame
  void PlayerNear() const;
  mutable float playerS_ = -1;
  mutable bool playerPending_ = false;  // its points not yet looked for
  float playerFurthest_ = -1;
  float playerHint_ = -1;
  // The player's points this frame and the search that leads to them, on the path as it stood.
  LanePath::Projected playerFirst_;
  Vec3 playerPoints_[3];
  std::shared_ptr<const LanePath> playerPath_;
  LanePath::Windows playerWindows_;  // where the player's searches last looked
  mutable size_t playerCursor_ = 0;
  const LanePath* boundsOf_ = nullptr;  // the path the flat bounds below are of
  Vec3 boundsMin_, boundsMax_;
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
  // Gap to the nearest thing ahead in the lane, bumper to bumper (a large value when clear):
  // the car ahead, the player, a red light's stop line.
  float GapAhead();
  // This car's place among its lane's cars (in order along the lane).
  size_t laneIndex() const { return index_; }

 private:
  friend struct TrafficLane;
  float Gap(TrafficLane& l, uint64_t frame);
  void Place();
  size_t index_ = 0;
  bool live_ = false;  // as of the lane's last refresh
  // Where Place() last looked in the lane and the heading there, and the rotation it set (under
  // that parent, as it stood then): most frames only the position changes.
  size_t cursor_ = 0, turnSegment_ = ~size_t{0};
  std::shared_ptr<const LanePath> turnPath_;  // held, so no other path can take its address
  Quat turn_, placedRotation_;
  // The segment of turnPath_ that ends at point turnSegment_, as the lane's own interpolation
  // reads it, while that is a segment of the path (segTo_ < 0 otherwise): a car stays on one for
  // several frames.
  float segFrom_ = 0, segTo_ = -1, segLength_ = 0;
  Vec3 segStart_, segStep_;
  const GameObject* placedUnder_ = nullptr;
  uint64_t parentStamp_ = 0;
  MarkSpan lightSpan_, holdSpan_;  // where the front stands among stop and hold lines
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

// A car parked at a pose: one of the car models, a static body and, like a moving car, a
// "HitVolume" child tagged `tag` so a ram counts.
GameObject& AddParkedCar(Scene& scene, GameObject& group, int n, Vec3 position, Quat rotation,
                         const MaterialRef& paint, std::string_view tag);

}  // namespace bl::scenes
