#include "scenes/autopilot.h"

#include <algorithm>
#include <cmath>

#include "cargo/game_controller.h"
#include "platform/physics.h"
#include "scenes/scene_names.h"

namespace bl::scenes {

void Autopilot::Rediscover() {
  route_ = engine_.FindComponent<LevelRoute>();
  vehicle_.reset();
  engine_.ForEachObject([&](GameObject& o) {
    if (vehicle_ || !o.activeInHierarchy()) return;
    if (auto* v = o.GetComponent<VehicleController>(); v && v->enabled() && v->playerControlled)
      vehicle_ = v;
  });
  // The cars that share our lane, in their lane's order.
  ownLane_.reset();
  const LanePath* path = route_ ? route_->lane.get() : nullptr;
  engine_.ForEachObject([&](GameObject& o) {
    if (ownLane_ || !path) return;
    if (auto* t = o.GetComponent<TrafficCar>(); t && t->lane && t->lane->path.get() == path)
      ownLane_ = t->lane;
  });
  s_ = -1;
}

float Autopilot::TrafficGapAhead(const LanePath&) const {
  if (!ownLane_) return 1e6f;
  const auto& cars = ownLane_->cars;
  // The first car beyond us, found by bisection (the lane keeps its cars in order).
  auto it = std::upper_bound(cars.begin(), cars.end(), s_, [](float at, const Ref<TrafficCar>& c) {
    return c.valid() && at < c->s;
  });
  for (; it != cars.end(); ++it) {
    const TrafficCar* car = it->get();
    if (car && car->isLive()) return car->s - s_ - 6.5f - car->lengthM * 0.5f;
  }
  return 1e6f;
}

void Autopilot::HandlePanels() {
  if (!pressButton) return;
  Game_Controller* gc = Game_Controller::instance.get();
  if (!gc || !gc->CargoPenal || !gc->CargoPenal->activeInHierarchy()) return;
  const uint64_t frame = engine_.time().frameCount();
  if (frame < panelCooldownFrame_) return;
  panelCooldownFrame_ = frame + 30;  // let the panel react before pressing again
  // A different cargo for each level, so every trailer gets driven.
  pressButton(names::CargoButton(gc->LevelNo % 9));
  pressButton(names::CargoConfirm);
}

void Autopilot::Tick() {
  HandlePanels();
  if (!route_ || !route_->isLive() || !vehicle_ || !vehicle_->isLive()) Rediscover();
  if (!route_ || !vehicle_ || !route_->lane) {
    Release();
    return;
  }
  const LanePath& lane = *route_->lane;
  VehicleController& v = *vehicle_;
  Transform& t = v.transform();
  Vec3 pos = t.position();
  s_ = lane.Project(pos, s_, 40);

  const float speed = v.forwardSpeedMps();
  float target = route_->parking ? parkingKmh : cruiseKmh;
  // Arrive slowly at the next stop-like point; it is passed once we are beyond it.
  for (float p : route_->slowPoints) {
    float ahead = p - s_;
    if (ahead < -2 || ahead > 60) continue;
    float approach = arriveKmh + std::max(0.0f, ahead - 12) * 0.6f;
    target = std::min(target, approach);
  }
  // Slow down for corners: at every bend ahead the speed that keeps the sideways pull
  // comfortable, reachable from here at a gentle deceleration.
  {
    constexpr float kLateralMps2 = 1.8f, kDecelMps2 = 1.2f, kStepM = 3, kChordM = 4;
    size_t atA = 0, atB = 0;  // each end of the chord moves on along the lane
    for (float d = 0; d <= 48; d += kStepM) {
      Vec3 a = lane.DirectionAt(s_ + d, atA), b = lane.DirectionAt(s_ + d + kChordM, atB);
      float turn = std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
      if (turn < 0.02f) continue;
      float cornerMps = std::sqrt(kLateralMps2 * kChordM / turn);
      float allowedMps = std::sqrt(cornerMps * cornerMps + 2 * kDecelMps2 * d);
      target = std::min(target, allowedMps * 3.6f);
    }
  }
  // Stop at the line of a red light ahead (from the front of the bus), gently.
  if (route_->lightAhead) {
    constexpr float kFrontM = 6, kDecelMps2 = 1.5f;
    const float front = s_ + kFrontM;
    if (const LightAhead light = route_->lightAhead(front);
        light.Holds(front, std::max(0.0f, speed), 2.0f)) {
      const float d = light.s - front - 1.5f;
      target = std::min(target, d <= 0 ? 0.0f : std::sqrt(2 * kDecelMps2 * d) * 3.6f);
    }
  }
  // Wait at a line where cross traffic or people on a crossing have the way.
  if (route_->holds) {
    constexpr float kFrontM = 6, kDecelMps2 = 1.5f;
    const float front = s_ + kFrontM;
    if (const float at = route_->holds->Next(front, 60); at >= 0) {
      const float d = at - front - 1.5f;
      target = std::min(target, d <= 0 ? 0.0f : std::sqrt(2 * kDecelMps2 * d) * 3.6f);
    }
  }
  // Keep behind traffic in our lane.
  float gap = TrafficGapAhead(lane);
  if (gap < 40) target = std::min(target, std::max(0.0f, (gap - 8) * 1.5f));
  // The end of the route: roll to a stand on it.
  float toEnd = route_->endS - s_;
  if (route_->parking) {
    // Into the bay: creep up and stand on its middle.
    if (toEnd < 40) target = std::min(target, std::max(0.0f, toEnd * 0.7f));
    if (toEnd < 0.6f) target = 0;
  } else {
    if (toEnd < 40) target = std::min(target, std::max(4.0f, toEnd * 0.8f));
    if (toEnd < -3) target = 0;
  }
  // While the cargo controller holds the truck (intro, loading bay, outcome, pause) its driving
  // controls are hidden: a player could not drive then, so neither does the autopilot.
  if (const Game_Controller* gc = Game_Controller::instance.get();
      gc && gc->AllControlls && !gc->AllControlls->activeInHierarchy())
    target = 0;
  targetKmh_ = target;

  // Pure pursuit from the rear axle.
  const float wheelbase = v.tuning.wheelbaseM;
  Vec3 fwd = t.forward();
  fwd.y = 0;
  fwd = fwd.Normalized();
  Vec3 rear = pos - fwd * (wheelbase * 0.5f);
  float look = std::clamp(5.0f + std::fabs(speed) * 0.7f, 6.0f, 15.0f);
  Vec3 aim = lane.PointAt(s_ + look);
  Vec3 to = aim - rear;
  to.y = 0;
  float ld = std::max(1.0f, to.Magnitude());
  Vec3 dir = to / ld;
  float sinA = Cross(fwd, dir).y;  // positive: aim lies to the right (+x faces right of +z)
  float delta = std::atan2(2 * wheelbase * sinA, ld) * kRadToDeg;
  // The vehicle scales the command by its lock, which narrows with speed; aim for the angle.
  float lock = v.tuning.maxSteerDeg;
  if (v.tuning.maxLateralAccelMps2 > 0 && speed * speed > 1e-3f)
    lock = std::min(
        lock, std::atan(wheelbase * v.tuning.maxLateralAccelMps2 / (speed * speed)) * kRadToDeg);
  VehicleControls c;
  c.steering = std::clamp(delta / std::max(1.0f, lock), -1.0f, 1.0f);

  float targetMps = target / 3.6f;
  float err = targetMps - speed;
  if (err > 0) {
    c.throttle = std::clamp(err * 0.35f + 0.15f, 0.0f, 1.0f);
  } else if (err < -0.6f || targetMps < 0.3f) {
    c.brake = std::clamp(-err * 0.35f + (targetMps < 0.3f ? 0.5f : 0.0f), 0.0f, 1.0f);
  }
  engine_.vehicles().overrideControls = c;
}

}  // namespace bl::scenes
