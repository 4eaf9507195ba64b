#pragma once
// The loading point and the checkpoints of a cargo route. Both are reached when the guidance
// arrow (which rides on the truck) comes within 15 units, checked every 1.5 s of game time.
#include "levels/directional_arrow.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/sequence.h"

namespace bl {

inline constexpr float kCargoReachDistance = 15;
inline constexpr double kCargoCheckPeriodS = 1.5;

// The loading point: reached by distance it hands the arrow on and opens the cargo choice;
// driven through (its trigger) it only hands the arrow on.
class CargoPoint : public Component {
 public:
  Ref<GameObject> NextCheck;  // optional, inactive until this point is reached
  Ref<Directional_Arrow> Arrow;

  void OnSetUp() override;  // starts ChechDistance
  void OnTriggerEntered(Collider& other) override;
  Sequence ChechDistance();
};

// A checkpoint of the cargo route; the last one (no NextCheck) completes the mission. It is
// passed only by the distance check, never by its trigger.
class NextCheckPoint : public Component {
 public:
  Ref<GameObject> NextCheck;  // empty on the last checkpoint
  Ref<Directional_Arrow> Arrow;

  void OnSetUp() override;  // starts ChechDistance
  Sequence ChechDistance();
};

}  // namespace bl
