#include "scenes/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cargo/game_controller.h"
#include "platform/physics.h"
#include "scenes/scene_names.h"

namespace bl::scenes {

namespace {
constexpr float kLateralMps2 = 1.8f, kBendDecelMps2 = 1.2f, kBendStepM = 3, kChordM = 4;
constexpr float kAheadM = 48;  // the last point ahead (16 steps of 3 m: reached exactly)
constexpr size_t kSpan = 8;    // segments a chord reaches on at most, remembered
constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
constexpr float kNoBend = -1;
}  // namespace

// The corner speed between the directions of segments `from` and `to` (its memo entry, when it
// has one), or kNoBend.
float BendLimit::Corner(const LanePath& lane, size_t from, size_t to, float* memo) {
  const Vec3 a = (lane.points[from] - lane.points[from - 1]).Normalized();
  const Vec3 b = (lane.points[to] - lane.points[to - 1]).Normalized();
  const float turn = std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
  const float corner = turn < 0.02f ? kNoBend : std::sqrt(kLateralMps2 * kChordM / turn);
  if (memo) *memo = corner;
  return corner;
}

float BendLimit::Kmh(const std::shared_ptr<const LanePath>& lanePtr, float s, float target) {
  const LanePath& lane = *lanePtr;
  const size_t n = lane.points.size();
  if (n < 2) return target;  // one direction everywhere
  const std::vector<float>& at = lane.s;
  auto after = [&at](float x) {
    return static_cast<size_t>(std::upper_bound(at.begin(), at.end(), x) - at.begin());
  };
  if (lane_ != lanePtr || points_ != n) {
    lane_ = lanePtr;
    points_ = n;
    corner_.assign(n * kSpan, kUnknown);
    // Which segments start a chord that bends: each with every segment a chord from it can end
    // on (one from its far end reaches on a chord's length; half a metre spare for rounding).
    bendsBefore_.assign(n + 1, 0);
    for (size_t a = 1; a < n; ++a) {
      const size_t last = std::clamp<size_t>(after(at[a] + kChordM + 0.5f), 1, n - 1);
      bool bends = false;
      for (size_t b = a; b <= last && !bends; ++b) {
        float* memo = b - a < kSpan ? &corner_[a * kSpan + (b - a)] : nullptr;
        const float c = memo && !std::isnan(*memo) ? *memo : Corner(lane, a, b, memo);
        bends = c != kNoBend && !std::isnan(c);  // a NaN corner limits nothing
      }
      bendsBefore_[a + 1] = bendsBefore_[a] + (bends ? 1 : 0);
    }
  }
  const float length = lane.length();
  // The first point beyond each end of the chord, as DirectionAt finds it; both only move on
  // (a NaN distance finds no order: each is searched afresh).
  const bool ordered = !std::isnan(s);
  if (ordered) {
    // The chords ahead start on the segments from the first point's to the last point's: when
    // none of those starts a chord that bends, no point ahead limits the speed.
    const size_t first = std::clamp<size_t>(after(std::clamp(s + 0.0f, 0.0f, length)), 1, n - 1);
    const size_t last = std::clamp<size_t>(after(std::clamp(s + kAheadM, 0.0f, length)), 1, n - 1);
    if (bendsBefore_[last + 1] == bendsBefore_[first]) return target;
  }
  size_t afterA = 0, afterB = 0;
  for (float d = 0; d <= kAheadM; d += kBendStepM) {
    const float sa = std::clamp(s + d, 0.0f, length),
                sb = std::clamp(s + d + kChordM, 0.0f, length);
    if (ordered && d > 0) {
      while (afterA < n && at[afterA] <= sa) ++afterA;
      while (afterB < n && at[afterB] <= sb) ++afterB;
    } else {
      afterA = after(sa);
      afterB = after(sb);
    }
    // The segments whose directions DirectionAt gives.
    const size_t a = std::clamp<size_t>(afterA, 1, n - 1), b = std::clamp<size_t>(afterB, 1, n - 1);
    float* memo = b >= a && b - a < kSpan ? &corner_[a * kSpan + (b - a)] : nullptr;
    const float cornerMps = memo && !std::isnan(*memo) ? *memo : Corner(lane, a, b, memo);
    if (cornerMps == kNoBend) continue;
    const float allowedMps = std::sqrt(cornerMps * cornerMps + 2 * kBendDecelMps2 * d);
    target = std::min(target, allowedMps * 3.6f);
  }
  return target;
}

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
  target = bends_.Kmh(route_->lane, s_, target);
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
