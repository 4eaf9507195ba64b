#pragma once
// The guidance arrow: rides with the player's vehicle and keeps turning to face its target.
// Checkpoints of both flows re-aim it by writing `target`.
#include "platform/object.h"

namespace bl {

class Directional_Arrow : public Component {
 public:
  // What the arrow points at; found by name 0.3 s after set-up, then handed on by checkpoints.
  Ref<GameObject> target;

  // Points the arrow at the scene object named "Checkpoint" and lets it start turning.
  void GetTarget();
  // Whether GetTarget has run (the arrow does not turn before that).
  bool targetSet() const { return IsTarget; }

  // Schedules GetTarget after 0.3 s.
  void OnSetUp() override;
  // Faces the target every frame once one has been set.
  void OnUpdate() override;

 private:
  bool IsTarget = false;
};

}  // namespace bl
