#include "scenes/traffic.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace bl::scenes {

namespace {
constexpr float kClear = 1e6f;
constexpr float kPlayerHalfLengthM = 6.5f;  // a bus is about 12 m long
constexpr float kLaneHalfWidthM = 3.0f;
}  // namespace

void TrafficCar::OnStart() { Place(); }

float TrafficCar::GapAhead() const {
  if (!lane || !lane->path) return kClear;
  const LanePath& path = *lane->path;
  const float len = path.length();
  float best = kClear;
  for (const auto& ref : lane->cars) {
    const TrafficCar* other = ref.get();
    if (!other || other == this || !other->isLive()) continue;
    float d = other->s - s;
    if (lane->loop && d < 0) d += len;
    if (d <= 0) continue;
    best = std::min(best, d - (lengthM + other->lengthM) * 0.5f);
  }
  if (const GameObject* p = lane->player.get(); p && p->activeInHierarchy()) {
    Vec3 pos = p->transform().position();
    // Only a player standing in this lane, ahead of us, counts.
    float ps = path.Project(pos, s, 80);
    Vec3 onLane = path.PointAt(ps);
    Vec3 off = pos - onLane;
    off.y = 0;
    if (off.Magnitude() < kLaneHalfWidthM && ps > s) {
      best = std::min(best, ps - s - kPlayerHalfLengthM - lengthM * 0.5f);
    }
  }
  return best;
}

void TrafficCar::OnUpdate() {
  if (!lane || !lane->path) return;
  const LanePath& path = *lane->path;
  const float dt = engine().time().deltaTime();
  if (dt <= 0) return;
  float gap = GapAhead();
  // Aim for a speed that stops us minGapM behind whatever is ahead.
  float safe = std::max(0.0f, (gap - minGapM) * 0.9f);
  float target = std::min(cruiseMps, safe);
  if (speedMps < target) speedMps = std::min(target, speedMps + accelMps2 * dt);
  else speedMps = std::max(target, speedMps - brakeMps2 * dt);
  if (gap < minGapM * 0.5f) speedMps = 0;
  s += speedMps * dt;
  if (s >= path.length()) {
    if (lane->loop) {
      // Come back at the start only when nobody stands there.
      float saved = s;
      s = 0;
      if (GapAhead() < minGapM * 2) {
        s = path.length();
        speedMps = 0;
        (void)saved;
      }
    } else {
      s = path.length();
      speedMps = 0;
    }
  }
  Place();
}

void TrafficCar::Place() {
  if (!lane || !lane->path) return;
  const LanePath& path = *lane->path;
  Vec3 p = path.PointAt(s);
  Vec3 d = path.DirectionAt(s);
  transform().SetPositionAndRotation({p.x, transform().position().y, p.z}, Quat::LookRotation(d));
}

}  // namespace bl::scenes
