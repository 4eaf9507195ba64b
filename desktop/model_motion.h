#pragma once
// Turns runtime state near a model (its vehicle, its animators) into part poses.
#include <vector>

#include "desktop/models.h"
#include "platform/animation.h"
#include "platform/object.h"

namespace bl::desktop {

struct MotionInputs {
  float door[2] = {0, 0};  // 0 shut .. 1 open (front, rear)
  float kneel = 0;         // 0 up .. 1 down
  float wheelSpinDeg[4] = {0, 0, 0, 0};
  float steerDeg = 0;
  int selfWheel = 0;    // for single-wheel models
  float walk = 0;       // 0 standing .. 1 walking
  float walkPhase = 0;  // radians
  float wave = 0;       // 0 .. 1
  float gate = 0;       // 0 down .. 1 up
  float timeS = 0;
  float gameTimeS = 0;       // scaled game time: skinned clips pause with the game and replay alike
  bool fromVehicle = false;  // wheel spin and steering came from a VehicleController
  // Lamp factors for the shader.
  float lamp = 0, indicatorLeft = 0, indicatorRight = 0, brake = 0;
};

// Model-space pose of a part: rotation then translation.
struct PartPose {
  Quat rotation{};
  Vec3 translation{};
};

// Fills `out` from the VehicleController on `obj` or an ancestor and from the Animators on
// `obj`, its ancestors up to the vehicle (or two levels) and its descendants (three levels).
void GatherMotion(GameObject& obj, const Model& model, double timeS, bool night,
                  std::vector<Animator*>& scratch, MotionInputs& out);

// Door and kneel amounts from one animator state at a normalised time (exposed for tests).
void ApplyAnimatorState(const Animator& a, MotionInputs& out, int& doorsSeen);

PartPose PoseFor(const ModelPart& part, const MotionInputs& in);

}  // namespace bl::desktop
