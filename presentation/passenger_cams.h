#pragma once
// The passenger stops' cut-scene cameras. As soon as the camera object becomes active it glides
// through its viewpoints while looking at its target (in real time, so a paused game does not
// hold the shot), then switches itself off and stays where it ended. SetDriveCam glides to a
// final viewpoint in game time.
//
// The pick-up and drop-off cameras behave the same and differ only in type, so a scene can
// tell them apart.
#include <vector>

#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

class PassengerCutsceneCam : public Component {
 public:
  std::vector<Ref<GameObject>> waypoints;  // visited in order; world positions read every frame
  float animSpeedd = 1;                    // per second: share of the remaining way per frame
  Ref<GameObject> Target;                  // looked at while gliding
  float minStopDistance = 0.1f;            // arrival radius of a viewpoint
  Ref<GameObject> finalPosition;

  // Starts the final glide to `finalPosition`.
  void SetDriveCam();

  // Each activation starts the waypoint glide from the first viewpoint.
  void OnEnable() override;

 private:
  Sequence WaypointGlide();
  Sequence FinalGlide();
  void LookAtTarget();
};

class PassengerLerpCam final : public PassengerCutsceneCam {};
class PassengerDropCam final : public PassengerCutsceneCam {};

}  // namespace bl
