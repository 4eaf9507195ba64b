// Stand-in physics world: steps nothing and reports no trigger entries.
#include "runtime/physics_world.h"

namespace bl::rt {

namespace {

class NullPhysicsWorld final : public PhysicsWorld {
 public:
  void Advance(double, std::vector<TriggerEntry>&) override {}
  uint64_t stepCount() const override { return 0; }
};

}  // namespace

std::unique_ptr<PhysicsWorld> CreatePhysicsWorld(Engine&) {
  return std::make_unique<NullPhysicsWorld>();
}

}  // namespace bl::rt
