#pragma once
// Seam between the frame loop and the physics simulation.
#include <memory>
#include <vector>

#include "platform/physics.h"

namespace bl {
class Engine;
}

namespace bl::rt {

// One trigger entry seen during a physics step: `other` entered `trigger`.
struct TriggerEntry {
  Ref<Collider> trigger;
  Ref<Collider> other;
};

class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;
  // Advances by `scaledDt` seconds in fixed 1/60 s steps (an accumulator keeps the remainder;
  // zero, one or several steps per call). Entries found in the steps are appended in a stable
  // order. Called by the frame loop after time has advanced; game code never runs in here.
  virtual void Advance(double scaledDt, std::vector<TriggerEntry>& entries) = 0;
  // Number of fixed steps taken so far.
  virtual uint64_t stepCount() const = 0;
  // Part of a step the last Advance left over, 0..1.
  virtual double stepFraction() const { return 0; }
  // Where `o` is drawn (see DrawnPose in platform/physics.h), given its world pose.
  virtual Pose DrawnPose(const GameObject& o, const Pose& world, float fraction) const {
    (void)o;
    (void)fraction;
    return world;
  }
};

// Defined by the physics implementation.
std::unique_ptr<PhysicsWorld> CreatePhysicsWorld(Engine& engine);

}  // namespace bl::rt
