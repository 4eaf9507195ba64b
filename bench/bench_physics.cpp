// One physics step of a level-sized scene: the player's bus, 20 traffic cars, trigger volumes
// and static colliders (the argument: 10 to 100,000 buildings on a grid around the streets).
//
// Target: static colliders cost nothing once placed, so the step with 10,000 of them is within
// 10 % of the step with 100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/physics_bullet.h"
#include "runtime/runtime.h"
#include "runtime/vehicle_setup.h"

namespace bl {
namespace {

constexpr int kCars = 20;
constexpr int kTriggers = 100;
constexpr double kStep = 1.0 / 60;

enum class Traffic { Kinematic, Driven };

struct BenchScene {
  rt::Runtime runtime;
  std::vector<GameObject*> cars;
  std::vector<rt::TriggerEntry> entries;
  VehicleController* busController = nullptr;
  bool kinematicTraffic = true;
  double t = 0;

  BenchScene(Traffic traffic, int statics) : kinematicTraffic(traffic == Traffic::Kinematic) {
    Scene& s = runtime.CreateEmptyScene("Bench");
    // Ground slabs under the streets, then buildings on a 20 m grid in rings around a clear
    // square of 220 m where the vehicles drive.
    for (int i = 0; i < 4; ++i) {
      auto& g = s.CreateObject("Ground").AddComponent<BoxCollider>();
      g.size = {400, 1, 100};
      g.center = {0, -0.5f, -150.0f + i * 100};
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(statics + 144.0))) + 2;
    for (int i = 0, placed = 4; placed < statics; ++i) {
      const int gx = i % side, gz = i / side;
      const float x = (gx - side / 2) * 20.0f, z = (gz - side / 2) * 20.0f;
      if (std::fabs(x) < 110 && std::fabs(z) < 110) continue;
      GameObject& b = s.CreateObject("Building");
      b.transform().SetPosition({x, 6, z});
      b.AddComponent<BoxCollider>().size = {10, 12, 10};
      ++placed;
    }
    // Trigger volumes: some across the bus's ring, the rest along the streets.
    for (int i = 0; i < kTriggers; ++i) {
      GameObject& v = s.CreateObject("Volume");
      float a = static_cast<float>(i) / kTriggers * 2 * kPi;
      float r = i % 4 == 0 ? 26.0f : 60.0f + (i % 3) * 15;
      v.transform().SetPosition({r * std::cos(a), 1.5f, r * std::sin(a)});
      auto& box = v.AddComponent<BoxCollider>();
      box.size = {6, 3, 2};
      box.isTrigger = true;
    }
    GameObject& bus = s.CreateObject("Bus");
    bus.SetTag("Player");
    bus.transform().SetPosition({-26, 0, 0});
    rt::AddVehicle(bus, VehicleTuning::Bus(), true);
    for (int i = 0; i < kCars; ++i) {
      GameObject& car = s.CreateObject("Car");
      car.transform().SetPositionAndRotation({-95.0f + i * 10, 0, 90},
                                             Quat::AngleAxis(90, Vec3::Up()));
      if (traffic == Traffic::Driven) {
        auto parts = rt::AddVehicle(car, VehicleTuning::Car(), false);
        parts.controller.controls.throttle = 0.4f;
        parts.controller.controls.steering = 0.6f;
      } else {
        // Lane traffic as the scenes drive it: kinematic bodies placed by game code each frame,
        // with a trigger child ahead of the car.
        car.AddComponent<RigidBody>().SetKinematic(true);
        car.AddComponent<BoxCollider>().size = {1.8f, 1.4f, 4.3f};
        GameObject& sensor = s.CreateObject("Sensor", &car);
        sensor.transform().SetLocalPosition({0, 0, 4});
        auto& box = sensor.AddComponent<BoxCollider>();
        box.size = {2.2f, 1.6f, 4.8f};
        box.isTrigger = true;
      }
      cars.push_back(&car);
    }
    busController = bus.GetComponent<VehicleController>();
    for (int i = 0; i < 120; ++i) Frame();
  }

  // The bus rounds a ring of about 26 m at 25 km/h through the inner volumes; lane traffic
  // runs along a street, looping.
  void MoveTraffic() {
    t += kStep;
    VehicleControls c;
    c.throttle = busController->speedKmh() < 25 ? 0.5f : 0.0f;
    c.steering = 0.5f;
    runtime.vehicles().overrideControls = c;
    if (!kinematicTraffic) return;
    for (size_t i = 0; i < cars.size(); ++i) {
      float x = static_cast<float>(std::fmod(i * 10 + t * 10, 200.0) - 100.0);
      cars[i]->transform().SetPosition({x, 0.7f, 90});
    }
  }
  void Frame() {
    MoveTraffic();
    runtime.RunFrame(kStep);
  }
};

void StepScene(benchmark::State& state, Traffic traffic, int statics) {
  BenchScene scene(traffic, statics);
  auto& world = dynamic_cast<rt::BulletPhysicsWorld&>(scene.runtime.physicsWorld());
  size_t entries = 0;
  for (auto _ : state) {
    scene.MoveTraffic();
    world.Advance(kStep, scene.entries);
    entries += scene.entries.size();
    scene.entries.clear();
  }
  state.counters["bodies"] = static_cast<double>(world.bodyCount());
  state.counters["colliders"] = static_cast<double>(world.colliderCount());
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries) / (state.iterations() * kStep));
}

void BM_PhysicsStep_KinematicTraffic(benchmark::State& state) {
  StepScene(state, Traffic::Kinematic, static_cast<int>(state.range(0)));
}
void BM_PhysicsStep_DrivenTraffic(benchmark::State& state) {
  StepScene(state, Traffic::Driven, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PhysicsStep_KinematicTraffic)
    ->Arg(10)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep_DrivenTraffic)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bl
