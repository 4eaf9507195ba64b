/*
 * Builds the ground, boxes and vehicles that physics tests run on, and measures how an object
 * stands. The makers add objects to the caller's engine and return references into it; the test
 * then runs frames to step them. Controls go to the engine's vehicle system, not to one vehicle.
 */
#pragma once
// Small scenes for the physics and vehicle tests: flat ground, boxes, vehicles.
#include <cmath>

#include "platform/physics.h"
#include "platform/vehicle.h"
#include "runtime/physics_bullet.h"
#include "runtime/vehicle_setup.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl::test {

// Throws std::bad_cast if the runtime holds another kind of physics world.
inline rt::BulletPhysicsWorld& World(TestEngine& eng) {
  return dynamic_cast<rt::BulletPhysicsWorld&>(eng.runtime().physicsWorld());
}

// A static slab whose top face is y = 0.
inline GameObject& MakeGround(TestEngine& eng, float sizeM = 4000) {
  GameObject& g = eng.CreateObject("Ground");
  auto& box = g.AddComponent<BoxCollider>();
  box.size = {sizeM, 1, sizeM};
  // One metre high, so it spans y = -1 to 0.
  box.center = {0, -0.5f, 0};
  return g;
}

// A mass of 0 adds no RigidBody, which leaves a static collider.
inline GameObject& MakeBox(TestEngine& eng, std::string name, Vec3 pos, Vec3 size, bool trigger,
                           float massKg = 0) {
  GameObject& o = eng.CreateObject(std::move(name));
  o.transform().SetPosition(pos);
  if (massKg > 0) o.AddComponent<RigidBody>().massKg = massKg;
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  box.isTrigger = trigger;
  return o;
}

inline VehicleController& MakeVehicle(TestEngine& eng, std::string name, const VehicleTuning& t,
                                      Vec3 pos = {}, float headingDeg = 0, bool player = true) {
  GameObject& o = eng.CreateObject(std::move(name));
  // Set even when player is false.
  o.SetTag("Player");
  o.transform().SetPositionAndRotation(pos, Quat::AngleAxis(headingDeg, Vec3::Up()));
  return rt::AddVehicle(o, t, player).controller;
}

inline void Drive(TestEngine& eng, float throttle, float steering = 0, float brake = 0,
                  bool reverse = false) {
  VehicleControls c;
  c.throttle = throttle;
  c.steering = steering;
  c.brake = brake;
  c.reverse = reverse;
  // Replaces the whole set, so Drive(eng, 1) also zeroes steering and brake.
  eng.engine().vehicles().overrideControls = c;
}

// How upright an object is: 1 level, 0 on its side.
inline float Uprightness(const GameObject& o) { return o.transform().up().y; }

// 0 along +z, 90 along +x, -90 along -x.
inline float HeadingDeg(const GameObject& o) {
  Vec3 f = o.transform().forward();
  return std::atan2(f.x, f.z) * kRadToDeg;
}

}  // namespace bl::test
