#pragma once
// Route checkpoints of the bus levels and the traffic hit volume.
#include "levels/directional_arrow.h"
#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

// A checkpoint of a chain. Every 1.5 s it checks whether the arrow (which rides with the bus)
// is within 15 units; when it is, it hands the arrow on to NextCheck and removes itself. The
// last checkpoint of a chain removes the arrow.
class NextCheckpoint : public Component {
 public:
  static constexpr float kReachDistance = 15;
  static constexpr double kCheckPeriodS = 1.5;

  Ref<GameObject> NextCheck;  // inactive until this one is reached; empty on the last
  Ref<Directional_Arrow> Arrow;

  Sequence ChechDistance();

  // Starts checking as soon as the checkpoint is first active.
  void OnSetUp() override;
  // The bus driving through starts one more check.
  void OnTriggerEntered(Collider& other) override;
};

// On a traffic vehicle: every entry of the bus costs a chance.
class Traffic_car_Collision : public Component {
 public:
  void OnTriggerEntered(Collider& other) override;
};

}  // namespace bl
