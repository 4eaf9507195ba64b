#include "scenes/traffic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "scenes/build_helpers.h"
#include "scenes/traffic_sounds.h"

namespace bl::scenes {

namespace {
constexpr float kClear = 1e6f;
constexpr float kPlayerHalfLengthM = 6.5f;  // a bus is about 12 m long
constexpr float kPlayerHalfWidthM = 1.25f;
constexpr float kLaneHalfWidthM = 3.0f;
constexpr float kInLaneM = kLaneHalfWidthM + kPlayerHalfWidthM;  // off the lane's centre
}  // namespace

void TrafficCar::OnStart() { Place(); }

void TrafficLane::Rebuild(uint64_t frame) {
  frame_ = frame;
  // Each handle looked up once; gone cars drop out. Nearly sorted already: insertion sort is
  // linear then.
  // One pass: each car goes in behind the ones before it and, seldom, further forward.
  order_.clear();
  bool moved = false;
  for (const Ref<TrafficCar>& r : cars) {
    TrafficCar* c = r.get();
    if (!c) continue;
    c->live_ = c->isLive();
    size_t j = order_.size();
    c->index_ = j;
    order_.push_back(c);
    if (j == 0 || !(order_[j - 1]->s > c->s)) continue;
    do {
      order_[j] = order_[j - 1];
      --j;
    } while (j > 0 && order_[j - 1]->s > c->s);
    order_[j] = c;
    moved = true;
  }
  if (moved || order_.size() != cars.size()) cars.assign(order_.begin(), order_.end());
  if (moved)
    for (size_t i = 0; i < order_.size(); ++i) order_[i]->index_ = i;

  playerS_ = -1;
  playerPending_ = false;
  playerFurthest_ = -1;
  const GameObject* p = player.get();
  if (!p || !p->activeInHierarchy() || !path) return;
  // The player's ends and middle: a bus standing across the lane, or reaching into it at an
  // angle, blocks it as surely as one standing in it.
  const Transform& t = p->transform();
  const Vec3 centre = t.position();
  // Nowhere near the lane (most cross streets, most of the time): nothing to look for.
  if (boundsOf_ != path.get()) {
    boundsOf_ = path.get();
    boundsMin_ = boundsMax_ = path->points.empty() ? Vec3{} : path->points.front();
    for (const Vec3& q : path->points) {
      boundsMin_ = {std::min(boundsMin_.x, q.x), 0, std::min(boundsMin_.z, q.z)};
      boundsMax_ = {std::max(boundsMax_.x, q.x), 0, std::max(boundsMax_.z, q.z)};
    }
  }
  constexpr float kReachM = kPlayerHalfLengthM + kLaneHalfWidthM + kPlayerHalfWidthM + 1;
  if (centre.x < boundsMin_.x - kReachM || centre.x > boundsMax_.x + kReachM ||
      centre.z < boundsMin_.z - kReachM || centre.z > boundsMax_.z + kReachM) {
    playerHint_ = -1;
    return;
  }
  Vec3 fwd = t.forward();
  fwd.y = 0;
  fwd = fwd.Normalized();
  playerPoints_[0] = centre - fwd * kPlayerHalfLengthM;
  playerPoints_[1] = centre;
  playerPoints_[2] = centre + fwd * kPlayerHalfLengthM;
  playerFirst_ = path->ProjectFirst(centre, playerHint_, 80, 20, 60, &playerWindows_);
  playerHint_ = std::max(0.0f, playerFirst_.at - 20);
  if (playerPath_ != path) playerPath_ = path;
  playerPending_ = true;
  playerFurthest_ = playerFirst_.furthest;
}

void TrafficLane::PlayerNear() const {
  playerPending_ = false;
  const LanePath& path = *playerPath_;
  // Only what lies this near can count (the margin covers rounding).
  float along[3];
  path.NearAfter(playerFirst_, playerPoints_, 3, kInLaneM + 0.05f, along);
  float nearest = -1;
  for (int i = 0; i < 3; ++i) {
    const Vec3 q = playerPoints_[i];
    const float ps = along[i];
    if (ps < 0) continue;
    Vec3 off = q - path.PointAt(ps, playerCursor_);
    off.y = 0;
    if (off.Magnitude() < kInLaneM && (nearest < 0 || ps < nearest)) nearest = ps;
  }
  playerS_ = nearest;
}

float TrafficCar::GapAhead() {
  if (!lane || !lane->path) return kClear;
  return Gap(*lane, engine().time().frameCount());
}

// GapAhead's work, in line in the update that asks every frame.
[[gnu::always_inline]] inline float TrafficCar::Gap(TrafficLane& l, uint64_t frame) {
  l.Refresh(frame);
  const float len = l.path->length();
  float best = kClear;
  const size_t n = l.order_.size();
  // The next car along the lane (round to the first one on a looping lane).
  for (size_t k = 1; k < n; ++k) {
    const size_t j = index_ + k;
    if (j >= n && !l.loop) break;
    const TrafficCar* other = l.order_[j % n];
    if (other == this || !other->live_) continue;
    float d = other->s - s;
    if (d < 0) d += len;
    if (d <= 0) continue;
    best = d - (lengthM + other->lengthM) * 0.5f;
    break;
  }
  if (s < l.playerFurthest())
    if (const float ps = l.playerS(); ps > s) best = std::min(best, ps - s - lengthM * 0.5f);
  if (l.lightAhead) {
    const float front = s + lengthM * 0.5f;
    const LightAhead light = l.lightAhead.Next(front, lightSpan_);
    if (light.Holds(front, speedMps, brakeMps2 * 0.6f)) best = std::min(best, light.s - front);
  }
  if (l.holds) {
    const float front = s + lengthM * 0.5f;
    if (const float at = l.holds->Next(front, holdSpan_); at >= 0)
      best = std::min(best, at - front);
  }
  return best;
}

void TrafficCar::OnUpdate() {
  if (!lane || !lane->path) return;
  const LanePath& path = *lane->path;
  const Time& time = engine().time();
  const float dt = time.deltaTime();
  if (dt <= 0) return;
  float gap = Gap(*lane, time.frameCount());
  // Aim for a speed that stops us minGapM behind whatever is ahead.
  float safe = std::max(0.0f, (gap - minGapM) * 0.9f);
  float target = std::min(cruiseMps, safe);
  if (speedMps < target)
    speedMps = std::min(target, speedMps + accelMps2 * dt);
  else
    speedMps = std::max(target, speedMps - brakeMps2 * dt);
  if (gap < minGapM * 0.5f) speedMps = 0;
  const float was = s;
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
  if (s != was) Place();  // a car standing in a queue stays where it stands
}

[[gnu::always_inline]] inline void TrafficCar::Place() {
  if (!lane || !lane->path) return;
  const LanePath& path = *lane->path;
  const size_t n = path.points.size();
  if (n < 2) {
    transform().SetPositionAndRotation(path.PointAt(s), Quat::LookRotation(path.DirectionAt(s)));
    return;
  }
  bool newSegment = false;
  Vec3 p;
  if (lane->path == turnPath_ && s >= segFrom_ && s < segTo_ && s > 0) {
    // Still on the segment last placed on: PointAt's sums without its searches.
    p = segStart_ + segStep_ * ((s - segFrom_) / segLength_);
  } else {
    const size_t segment = path.PointAfter(std::clamp(s, 0.0f, path.length()), cursor_);
    newSegment = segment != turnSegment_ || lane->path != turnPath_;
    if (newSegment) {
      turnSegment_ = segment;
      turnPath_ = lane->path;
      turn_ = Quat::LookRotation(path.DirectionAt(s, cursor_));
    }
    p = path.PointAt(s, cursor_);
    segTo_ = -1;
    if (segment >= 1 && segment < n) {
      segFrom_ = path.s[segment - 1];
      segTo_ = path.s[segment];
      segLength_ = segTo_ - segFrom_;
      segStart_ = path.points[segment - 1];
      segStep_ = path.points[segment] - segStart_;
    }
  }
  Transform& t = transform();
  t.SetPosition(p);
  const GameObject* parent = gameObject().parent();
  const uint64_t stamp = parent ? parent->transform().changeStamp() : 0;
  if (!newSegment && t.localRotation() == placedRotation_ && parent == placedUnder_ &&
      stamp == parentStamp_)
    return;
  t.SetRotation(turn_);
  placedRotation_ = t.localRotation();
  placedUnder_ = parent;
  parentStamp_ = stamp;
}

namespace {
// Kind 1 is the taxi (its paint is the taxi yellow).
constexpr const char* kModels[kTrafficKinds] = {"car_hatchback", "car_taxi",   "car_van",
                                                "car_saloon",    "car_pickup", "truck_delivery"};
constexpr Vec3 kSizes[kTrafficKinds] = {{1.8f, 1.5f, 4.1f}, {1.8f, 1.6f, 4.8f}, {2.0f, 2.2f, 5.1f},
                                        {1.8f, 1.5f, 4.8f}, {2.0f, 1.8f, 5.4f}, {2.4f, 3.2f, 7.1f}};
// A hit volume's floor stands this far above the road: one down to the ground would touch the
// ground's box, a pair the overlap test would confirm every step for nothing.
constexpr float kHitFloorM = 0.05f;

// The hit volume: `over` wider and longer than the car's box, its top `over.y` above the
// roof, its floor kHitFloorM above the road.
void HitVolume(Scene& scene, GameObject& car, Vec3 size, Vec3 over, std::string_view tag) {
  GameObject& hit = Place(scene, "HitVolume", &car, {});
  const float top = size.y + over.y;
  Trigger(hit, {size.x + over.x, top - kHitFloorM, size.z + over.z}, {0, (top + kHitFloorM) / 2, 0},
          tag);
}
}  // namespace

GameObject& AddParkedCar(Scene& scene, GameObject& group, int n, Vec3 position, Quat rotation,
                         const MaterialRef& paint, std::string_view tag) {
  // Cars only: no taxi waiting at a kerb, no delivery truck.
  static constexpr int kParkedKinds[] = {0, 2, 3, 4, 0, 3};
  const int kind = kParkedKinds[n % 6];
  const Vec3 size = kSizes[kind];
  GameObject& car = PlaceWorld(scene, "ParkedCar" + std::to_string(n), &group, position, rotation);
  car.SetTag(std::string(tag));
  Model(car, kModels[kind], {paint});
  auto& solid = car.AddComponent<BoxCollider>();
  solid.size = size;
  solid.center = {0, size.y / 2, 0};
  HitVolume(scene, car, size, {0.4f, 0.3f, 0.5f}, tag);
  return car;
}

TrafficCar& AddTrafficCar(Scene& scene, GameObject& group, int n,
                          const std::shared_ptr<TrafficLane>& lane, float laneS, float speedKmh,
                          const MaterialRef& paint, std::string_view tag) {
  const int kind = TrafficKind(n);
  const Vec3 size = kSizes[kind];
  Vec3 forward = lane->path->DirectionAt(laneS);
  forward.y = 0;
  GameObject& car =
      PlaceWorld(scene, "TrafficCar" + std::to_string(n), &group, lane->path->PointAt(laneS),
                 Quat::LookRotation(forward.Normalized()));
  car.SetTag(std::string(tag));
  Model(car, kModels[kind], {paint});
  auto& body = car.AddComponent<RigidBody>();
  body.massKg = 1400;
  body.useGravity = false;
  body.SetKinematic(true);
  auto& solid = car.AddComponent<BoxCollider>();
  solid.size = size;
  solid.center = {0, size.y / 2, 0};
  HitVolume(scene, car, size, {0.5f, 0.4f, 0.7f}, tag);
  auto& tc = car.AddComponent<TrafficCar>();
  tc.lane = lane;
  tc.s = laneS;
  tc.cruiseMps = speedKmh / 3.6f;
  tc.speedMps = tc.cruiseMps;
  tc.lengthM = size.z;
  lane->cars.push_back(&tc);
  AddTrafficSounds(tc);
  return tc;
}

}  // namespace bl::scenes
