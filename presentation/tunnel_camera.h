#pragma once
// A tunnel's trigger volume: each pass of the bus toggles the follow camera between the open-road
// framing and a closer, lower tunnel framing, and moves the arrow to suit. Whether the bus is
// inside is kept in the store, so it carries over between levels and runs.
#include "platform/object.h"
#include "platform/sequence.h"
#include "platform/vehicle.h"

namespace bl {

class Tunnel_Camera_Set : public Component {
 public:
  static constexpr float kTunnelChaseDistanceM = 20, kTunnelChaseHeightM = 0.2f;
  static constexpr float kRoadChaseDistanceM = 16, kRoadChaseHeightM = 2;
  static constexpr double kReArmS = 5;
  static constexpr float kClearM = 9;  // bus centre from the volume: half a bus and the volume

  Ref<FollowCamera> DriveCam;  // found at set-up: the first live follow camera
  Ref<GameObject> NewTransformArrow;
  Ref<GameObject> DefaultTransformArrow;
  Ref<GameObject> Arrow;

  void OnSetUp() override;
  void OnTriggerEntered(Collider& other) override;

 private:
  // The volume is deaf for 5 s after each pass, and on until the bus is clear of it (a bus
  // standing in it, held by a queue or a light, still counts one pass).
  Sequence ReArm();
  Ref<GameObject> passing_;
};

}  // namespace bl
