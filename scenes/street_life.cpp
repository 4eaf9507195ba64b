#include "scenes/street_life.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/render.h"
#include "scenes/build_helpers.h"
#include "scenes/city_map.h"

namespace bl::scenes {

namespace {

constexpr float kBusHalfWidthM = 1.3f;
constexpr float kApproachM = 40;    // cars this close to a line, moving, are about to use it
constexpr float kPlayerAheadS = 6;  // the player is about to use a line this many seconds away
constexpr float kWaitingM = 14;     // standing this close before a line is waiting at it
constexpr float kCreepMps = 3;      // ... or moving no faster than this
constexpr float kPavementTopM = 0.14f;
constexpr float kKerbInM = 1.2f;       // a crossing walker waits this far onto the pavement
constexpr float kJunctionClearM = 24;  // nothing parked or crossing this close to a junction
constexpr int kCrossCarsPerLane = 6;
constexpr float kCrossCarRoomM = 30;  // of lane for each car on it
constexpr float kRouteCarGapM = 15;   // between cars added to the route's lanes
// Someone kept at a zebra's kerb this long asks for the way: what can still stop, stops.
constexpr float kAskAfterS = 4;
constexpr float kOverrunM = 1.8f;  // past a zebra's hold line, short of its stripes

// Deterministic noise from the level and a few numbers.
float Noise(uint32_t seed, int a, int b = 0) {
  uint32_t h =
      seed ^ (static_cast<uint32_t>(a) * 0x9e3779b1u) ^ (static_cast<uint32_t>(b) * 0x85ebca77u);
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

uint32_t SeedOf(const LevelData& d) {
  uint32_t h = 2166136261u;
  for (char c : d.flow + d.environment + std::to_string(d.index))
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

Vec3 Flat(Vec3 v) {
  v.y = 0;
  return v;
}

float FlatDistance(Vec3 a, Vec3 b) { return Flat(a - b).Magnitude(); }

// The first car at or beyond `s` in a lane's cars as sorted this frame, looked for from where
// it was last frame (`cursor`): the cars are in order and move a little a frame, so a step or
// two finds where a bisection would.
std::vector<TrafficCar*>::const_iterator FirstFrom(const TrafficLane& lane, float s,
                                                   size_t& cursor) {
  const std::vector<TrafficCar*>& cars = lane.sorted();
  size_t i = std::min(cursor, cars.size());
  while (i > 0 && !(cars[i - 1]->s < s)) --i;
  while (i < cars.size() && cars[i]->s < s) ++i;
  cursor = i;
  return cars.begin() + static_cast<std::ptrdiff_t>(i);
}

struct Interval {
  float from = 0, to = 0;
};

// `ranges` taken out of [from, to].
std::vector<Interval> Subtract(Interval whole, const std::vector<RangeData>& ranges) {
  std::vector<Interval> out{whole};
  for (const RangeData& r : ranges) {
    std::vector<Interval> next;
    for (const Interval& i : out) {
      if (r.to <= i.from || r.from >= i.to) {
        next.push_back(i);
        continue;
      }
      if (r.from > i.from) next.push_back({i.from, r.from});
      if (r.to < i.to) next.push_back({r.to, i.to});
    }
    out.swap(next);
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------------------ the rules

void StreetLife::OnUpdate() {
  const float dt = engine().time().deltaTime();
  playerSeen_ = false;
  if (route && route->path) {
    const GameObject* p = route->player.get();
    if (p && p->activeInHierarchy()) {
      const Transform& t = p->transform();
      const Vec3 c = t.position();
      Vec3 fwd = Flat(t.forward()).Normalized();
      playerPoints_[0] = c - fwd * playerRearM;
      playerPoints_[1] = c - fwd * (playerRearM / 2);
      playerPoints_[2] = c;
      playerPoints_[3] = c + fwd * playerFrontM;
      playerReachM_ = std::max(playerFrontM, playerRearM);
      const float at = route->path->Project(c, playerHint_, 60);
      playerHint_ = std::max(0.0f, at - 20);
      playerFrontS_ = at + playerFrontM;
      if (!playerVehicle_ || &playerVehicle_->gameObject() != p)
        playerVehicle_ = p->GetComponent<VehicleController>();
      playerSpeedMps_ = playerVehicle_ ? playerVehicle_->forwardSpeedMps() : 0;
      playerSeen_ = true;
    }
  }
  const uint64_t frame = engine().time().frameCount();
  for (Zone& z : zones) Judge(z, frame, dt);
  if (dt > 0) {
    const DistrictMap* ground = map.get();
    for (Walker& w : walkers) {
      // Most walkers are on their way and stay so this frame: that step here, the rest apart.
      GameObject* body = w.body.get();
      if (body && w.moving) {
        const float t = w.t + (w.forward ? 1.0f : -1.0f) * w.speedMps * dt;
        if (w.forward ? t < w.length : t > 0) {
          w.t = t;
          Place(w, *body, ground);
          continue;
        }
      }
      Walk(w, dt);
    }
  }
}

inline void StreetLife::Place(const Walker& w, GameObject& body, const DistrictMap* ground) {
  Vec3 p = w.a + (w.b - w.a) * (w.t / w.length);
  // On a zebra's road part the feet are on the asphalt, else on the pavement.
  const bool road = w.zone >= 0 && w.t > kKerbInM && w.t < w.length - kKerbInM;
  p.y = (ground ? ground->GroundAt(p.x, p.z) : 0) + (road ? 0.02f : kPavementTopM);
  body.transform().SetPosition(p);
}

void StreetLife::Judge(Zone& z, uint64_t frame, float dt) {
  bool inside = false, busy = false, cannotStop = false, waiting = false;
  if (playerSeen_) {
    // The player's points lie within its reach of its centre: a zone further off on either
    // axis (by a metre to spare) has none of them inside.
    const Vec3& c = playerPoints_[2];
    const float far = z.radius + kBusHalfWidthM + playerReachM_ + 1;
    if (std::fabs(c.x - z.centre.x) < far && std::fabs(c.z - z.centre.z) < far)
      for (const Vec3& q : playerPoints_)
        if (FlatDistance(q, z.centre) < z.radius + kBusHalfWidthM) inside = true;
    if (!z.main.empty() && z.main.front().lane == route) {
      // On a zebra the bus is in the zone from its front on the stripes to its rear over the
      // exit (the points alone miss a zebra narrower than the lane is off the centre); the
      // entry is the hold line, which a bus stopping at it may overrun a little.
      const StreetLife::Way& own = z.main.front();
      if (z.cross.empty() && playerFrontS_ >= own.entryS + kOverrunM &&
          playerFrontS_ - playerFrontM - playerRearM <= own.exitS)
        inside = true;
      const float d = own.entryS - playerFrontS_;
      const float v = playerSpeedMps_;
      if (d >= -kOverrunM && v > 0.5f) {
        busy |= d <= std::max(15.0f, v * kPlayerAheadS);
        cannotStop |= d <= v * v / 3 + 6;  // the autopilot brakes at 1.5 m/s2
      }
      if (d >= -kOverrunM && d <= kWaitingM && std::fabs(v) < kCreepMps) waiting = true;
    }
  }
  for (Way& w : z.main) {
    TrafficLane& lane = *w.lane;
    lane.Refresh(frame);
    for (auto it = FirstFrom(lane, w.entryS - kApproachM - 4, w.firstCar);
         it != lane.sorted().end(); ++it) {
      const TrafficCar* c = *it;
      if (!c->isLive()) continue;
      const float half = c->lengthM * 0.5f, front = c->s + half, rear = c->s - half;
      if (rear >= w.exitS) break;
      const float v = c->speedMps;
      if (front > w.entryS) {
        inside = true;
        continue;
      }
      const float d = w.entryS - front;
      if (v > 0.5f) {
        busy |= d <= kApproachM;
        cannotStop |= d <= v * v / 6 + 4;
      }
      // Creeping up in a queue is waiting too.
      if (d <= kWaitingM && v < kCreepMps) waiting = true;
    }
  }
  bool crossInside = false;
  for (Way& w : z.cross) {
    TrafficLane& lane = *w.lane;
    lane.Refresh(frame);
    for (auto it = FirstFrom(lane, w.entryS - 8, w.firstCar); it != lane.sorted().end(); ++it) {
      const TrafficCar* c = *it;
      if (!c->isLive()) continue;
      const float half = c->lengthM * 0.5f;
      if (c->s - half >= w.exitS) break;
      if (c->s + half > w.entryS - 0.5f) {
        crossInside = true;
        break;
      }
    }
  }
  z.mainInside = inside;
  z.mainBusy = inside || busy;
  z.mainCannotStop = inside || cannotStop;
  z.mainWaiting = waiting;
  z.mainWaitS = waiting ? z.mainWaitS + dt : 0;
  *z.mainHold = crossInside || z.walkersOn > 0 || z.askers > 0;
  z.askers = 0;  // counted again by the walkers still waiting
  *z.crossHold = inside || (!z.lit && busy);
}

void StreetLife::Walk(Walker& w, float dt) {
  GameObject* body = w.body.get();
  if (!body) return;
  if (!w.moving) {
    w.waitS -= dt;
    if (w.waitS > 0) return;
    if (w.zone >= 0) {
      Zone& z = zones[static_cast<size_t>(w.zone)];
      // Out onto the zebra only when nothing coming could not stop for us, and nobody has been
      // waiting at the line longer than we have at the kerb; after a while at the kerb, asking
      // for the way holds what can still stop.
      const bool turn = !z.mainWaiting || w.kerbS > z.mainWaitS;  // who waited longer goes
      if (z.mainCannotStop || !turn) {
        w.kerbS += dt;
        if (turn && w.kerbS >= kAskAfterS) ++z.askers;
        return;
      }
      w.kerbS = 0;
      ++z.walkersOn;
      *z.mainHold = true;
      w.onRoad = true;
    }
    w.moving = true;
    const Vec3 dir = Flat(w.forward ? w.b - w.a : w.a - w.b);
    body->transform().SetRotation(Quat::LookRotation(dir.Normalized()));
    if (Animator* a = w.anim.get()) a->Play("Walk");
  }
  w.t += (w.forward ? 1.0f : -1.0f) * w.speedMps * dt;
  const bool arrived = w.forward ? w.t >= w.length : w.t <= 0;
  if (arrived) {
    w.t = w.forward ? w.length : 0;
    w.forward = !w.forward;
    if (w.zone >= 0) {
      // Across: off the road, and a while on this side before going back.
      if (w.onRoad) {
        Zone& z = zones[static_cast<size_t>(w.zone)];
        --z.walkersOn;
        w.onRoad = false;
      }
      w.moving = false;
      w.waitS = 20 + 10 * std::fmod(w.length * 7.31f + w.speedMps * 13.7f, 2.0f);
      if (Animator* a = w.anim.get()) a->Play("Idle");
    } else {
      const Vec3 dir = Flat(w.forward ? w.b - w.a : w.a - w.b);
      body->transform().SetRotation(Quat::LookRotation(dir.Normalized()));
    }
  }
  Place(w, *body, map.get());
}

// ------------------------------------------------------------------------------ building

namespace {

struct Arm {
  int node = 0;
  Vec3 dir;  // from the junction out along the road, flat
};

struct LifeBuilder {
  Scene& s;
  GameObject& group;
  const StreetLifeSetup& in;
  const LevelData& data;
  const DistrictMap& map;
  const LanePath& lane;
  uint32_t seed;
  StreetLife& life;
  StreetLifeBuilt out;
  std::vector<int> ids;                       // the route's map nodes
  std::vector<float> nodeS;                   // where the route's lane passes each
  std::vector<std::pair<int, int>> usedLegs;  // undirected, route and cross lanes
  std::vector<RangeData> clear;               // kept free along the route
  std::vector<MaterialRef> shirts;
  MaterialRef trousers, zebraPaint;
  int figures = 0;

  bool LegUsed(int a, int b) const {
    for (auto [x, y] : usedLegs)
      if ((x == a && y == b) || (x == b && y == a)) return true;
    return false;
  }
  Vec3 NodePos(int n) const { return {map.nodes[n].x, map.nodes[n].y, map.nodes[n].z}; }
  float WidthOf(int a, int b) const {
    int r = map.RoadBetween(a, b);
    if (r < 0) r = map.RoadBetween(b, a);
    return r >= 0 ? map.roads[static_cast<size_t>(r)].widthM : kRoadWidthM;
  }
  float Widest(int node) const {
    float w = 0;
    for (const MapRoad& r : map.roads)
      if (r.from == node || r.to == node) w = std::max(w, r.widthM);
    return w;
  }
  const MapRoad* RoadOf(int a, int b) const {
    int r = map.RoadBetween(a, b);
    if (r < 0) r = map.RoadBetween(b, a);
    return r >= 0 ? &map.roads[static_cast<size_t>(r)] : nullptr;
  }

  void Route() {
    float hint = -1;
    for (const Vec3& p : data.routeNodes) {
      ids.push_back(map.FindNode(p.x, p.z));
      const float at = lane.Project(Vec3{p.x, map.GroundAt(p.x, p.z), p.z}, hint, 400);
      nodeS.push_back(at);
      hint = std::max(0.0f, at - 5);
    }
    for (size_t k = 1; k < ids.size(); ++k) usedLegs.push_back({ids[k - 1], ids[k]});
    clear = in.keepClear;
    for (float at : nodeS) clear.push_back({at - kJunctionClearM, at + kJunctionClearM});
  }

  std::vector<Arm> ArmsOf(int node) const {
    std::vector<Arm> arms;
    for (const MapRoad& r : map.roads) {
      const int other = r.from == node ? r.to : r.to == node ? r.from : -1;
      if (other < 0) continue;
      arms.push_back({other, Flat(NodePos(other) - NodePos(node)).Normalized()});
    }
    return arms;
  }

  bool OnRoute(int node) const { return std::find(ids.begin(), ids.end(), node) != ids.end(); }

  // A lane A -> J -> B of the cross street, if its roads may be driven that way and it shares no
  // street with the route or another cross lane.
  std::shared_ptr<TrafficLane> CrossLane(int a, int j, int b) {
    if (map.RoadBetween(a, j) < 0 || map.RoadBetween(j, b) < 0) return {};
    if (OnRoute(a) || OnRoute(b) || LegUsed(a, j) || LegUsed(j, b)) return {};
    const MapRoad *ra = RoadOf(a, j), *rb = RoadOf(j, b);
    if (!ra || !rb || ra->lot || rb->lot) return {};
    LanePath path = MakeLanePath({NodePos(a), NodePos(j), NodePos(b)});
    LiftOntoMap(path, map);
    auto tl = std::make_shared<TrafficLane>();
    tl->path = std::make_shared<const LanePath>(std::move(path));
    return tl;
  }

  void CrossTraffic() {
    if (data.streets.crossCars <= 0) return;
    for (size_t k = 1; k + 1 < ids.size(); ++k) {
      const int j = ids[k], prev = ids[k - 1], next = ids[k + 1];
      if (j < 0 || prev < 0 || next < 0) continue;
      bool covered = false;
      for (const RangeData& r : in.noCrossTraffic) covered |= nodeS[k] > r.from && nodeS[k] < r.to;
      if (covered) continue;
      std::vector<Arm> arms = ArmsOf(j);
      const Vec3 dPrev = Flat(NodePos(prev) - NodePos(j)).Normalized();
      const Vec3 dNext = Flat(NodePos(next) - NodePos(j)).Normalized();
      std::erase_if(arms, [&](const Arm& a) { return a.node == prev || a.node == next; });
      if (arms.empty()) continue;
      const bool straight = Dot(dPrev, dNext) < -0.9f;
      std::vector<std::shared_ptr<TrafficLane>> lanes;
      std::vector<std::pair<int, int>> legs;
      for (size_t x = 0; x < arms.size(); ++x) {
        for (size_t y = 0; y < arms.size(); ++y) {
          if (x == y) continue;
          const Arm &from = arms[x], &to = arms[y];
          // In along `from`, out along `to`: straight across when the route goes straight on;
          // else a right turn, which keeps to its own corner of the junction.
          const Vec3 heading = -from.dir;
          const Vec3 right{heading.z, 0, -heading.x};
          const bool ok = straight ? Dot(from.dir, to.dir) < -0.9f : Dot(to.dir, right) > 0.7f;
          if (!ok) continue;
          if (auto tl = CrossLane(from.node, j, to.node)) {
            lanes.push_back(tl);
            legs.push_back({from.node, j});
            legs.push_back({j, to.node});
          }
        }
      }
      // Both ways of a cross street may run here, but no later junction takes its streets.
      usedLegs.insert(usedLegs.end(), legs.begin(), legs.end());
      if (lanes.empty()) continue;
      StreetLife::Zone z;
      z.centre = NodePos(j);
      const float widest = Widest(j);
      z.radius = widest / 2 + 1;
      z.lit = map.nodes[static_cast<size_t>(j)].lights;
      AddMainWays(z, widest / 2 + 4, widest / 2 + 2);
      for (auto& tl : lanes) {
        const float at = tl->path->Project(z.centre);
        const float entry = at - (widest / 2 + 4), exit = at + widest / 2 + 2;
        tl->lightAhead = LightsOn(*tl->path);
        auto holds = std::make_shared<HoldLines>();
        holds->Add(entry, z.crossHold);
        tl->holds = holds;
        z.cross.push_back({tl, entry, exit});
        out.crossLanes.push_back(tl);
      }
      life.zones.push_back(std::move(z));
    }
    CrossCars();
  }

  // The level's cross cars shared out over its cross lanes, one lane after another, each taking
  // what fits; what none can take drives the route's streets, so a level with few junctions is
  // busy too.
  void CrossCars() {
    const size_t lanes = out.crossLanes.size();
    std::vector<int> count(lanes, 0), room(lanes, 0);
    for (size_t k = 0; k < lanes; ++k)
      room[k] = std::min(kCrossCarsPerLane,
                         static_cast<int>(out.crossLanes[k]->path->length() / kCrossCarRoomM));
    int left = data.streets.crossCars;
    for (bool placed = true; left > 0 && placed;) {
      placed = false;
      for (size_t k = 0; k < lanes && left > 0; ++k) {
        if (count[k] >= room[k]) continue;
        ++count[k];
        --left;
        placed = true;
      }
    }
    for (size_t k = 0; k < lanes; ++k) {
      const auto& tl = out.crossLanes[k];
      const float len = tl->path->length();
      const int n = count[k];
      for (int c = 0; c < n; ++c) {
        const int key = static_cast<int>(k);
        const float at0 = len * (static_cast<float>(c) + 0.3f + 0.4f * Noise(seed, key, c)) /
                          static_cast<float>(n);
        in.addCar(tl, std::min(at0, len - 5), 26 + 8 * Noise(seed, c, key));
      }
    }
    RouteCars(left);
  }

  // `n` more cars on the route's streets: coming the other way, or ahead of the bus on a one-way
  // route; each in the middle of the widest gap between the cars there while there is room.
  void RouteCars(int n) {
    const bool ahead = !in.oncoming;
    const std::shared_ptr<TrafficLane>& tl = ahead ? in.ahead : in.oncoming;
    if (n <= 0 || !tl || !tl->path) return;
    const float len = tl->path->length();
    std::vector<float> taken;
    for (const Ref<TrafficCar>& c : tl->cars)
      if (c.valid()) taken.push_back(c->s);
    // Ahead of the bus they keep clear of its start and further apart: it follows them.
    const float from = ahead ? data.startS + 60 : 20, to = len - 20;
    const float gapM = ahead ? 2 * kRouteCarGapM : kRouteCarGapM;
    for (int c = 0; c < n; ++c) {
      std::vector<float> marks{from, to};
      for (float at : taken)
        if (at > from && at < to) marks.push_back(at);
      std::sort(marks.begin(), marks.end());
      float best = 0, at = -1;
      for (size_t k = 1; k < marks.size(); ++k)
        if (marks[k] - marks[k - 1] > best) {
          best = marks[k] - marks[k - 1];
          at = (marks[k] + marks[k - 1]) / 2;
        }
      if (best < 2 * gapM) return;  // the street is full
      in.addCar(tl, at, 26 + 8 * Noise(seed, c, 991));
      taken.push_back(at);
    }
  }

  LaneLights LightsOn(const LanePath& path) {
    return LightsAlong(path, in.map, group.engine().time());
  }

  // The route's lane and its oncoming lane through a zone: in `before` ahead of its centre, out
  // `after` beyond it.
  void AddMainWays(StreetLife::Zone& z, float before, float after) {
    for (const auto& tl : {in.ahead, in.oncoming}) {
      if (!tl || !tl->path) continue;
      const float at = tl->path->Project(z.centre);
      if (FlatDistance(tl->path->PointAt(at), z.centre) > z.radius + 6) continue;
      if (!tl->holds) tl->holds = std::make_shared<HoldLines>();
      tl->holds->Add(at - before, z.mainHold);
      z.main.push_back({tl, at - before, at + after});
    }
  }

  // Free stretches of each leg's straight part, in route order, with the leg they lie on.
  struct Stretch {
    Interval span;
    size_t leg;
  };
  std::vector<Stretch> FreeStretches(const std::vector<RangeData>& taken) const {
    std::vector<Stretch> out;
    for (size_t k = 1; k < ids.size(); ++k) {
      if (ids[k - 1] < 0 || ids[k] < 0) continue;
      const MapRoad* r = RoadOf(ids[k - 1], ids[k]);
      if (!r || r->bridge || r->lot) continue;
      for (const Interval& i : Subtract({nodeS[k - 1], nodeS[k]}, taken))
        if (i.to - i.from >= 8) out.push_back({i, k - 1});
    }
    return out;
  }

  // Across the road at route distance `at`: the centre line's point and the way across (to the
  // right of the route).
  void Across(float at, Vec3& centre, Vec3& right) const {
    const Vec3 fwd = Flat(lane.DirectionAt(at)).Normalized();
    right = Vec3{fwd.z, 0, -fwd.x};
    centre = lane.PointAt(at) - right * kLaneOffsetM;
  }

  GameObject& Figure(std::string name, Vec3 at, Vec3 facing) {
    GameObject& p =
        PlaceWorld(s, std::move(name), &group, at, Quat::LookRotation(Flat(facing).Normalized()));
    static const char* kLooks[] = {"passenger_1", "passenger_2", "passenger_3",
                                   "passenger_4", "passenger_5", "passenger_6"};
    Model(p, kLooks[static_cast<size_t>(figures) % 6],
          {shirts[static_cast<size_t>(figures * 5 + 1) % shirts.size()], trousers});
    auto& anim = p.AddComponent<Animator>();
    anim.AddState("Walk", 0.9f, true);
    anim.AddState("Idle", 1, true);
    ++figures;
    return p;
  }

  void Zebras() {
    const int wanted = data.streets.crossings;
    if (wanted <= 0) return;
    std::vector<Stretch> free = FreeStretches(clear);
    // The longest free stretches, one zebra in the middle of each.
    std::vector<size_t> order(free.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return free[x].span.to - free[x].span.from > free[y].span.to - free[y].span.from;
    });
    std::vector<float> picked;
    for (size_t i : order) {
      if (static_cast<int>(picked.size()) >= wanted) break;
      const Interval& sp = free[i].span;
      if (sp.to - sp.from < 20) break;
      const float at = (sp.from + sp.to) / 2;
      bool near = false;
      for (float o : picked) near |= std::fabs(o - at) < 60;
      if (!near) picked.push_back(at);
    }
    std::sort(picked.begin(), picked.end());
    for (float at : picked) {
      const size_t leg = [&] {
        size_t k = 0;
        while (k + 2 < nodeS.size() && nodeS[k + 1] < at) ++k;
        return k;
      }();
      const float half = WidthOf(ids[leg], ids[leg + 1]) / 2;
      Vec3 c, right;
      Across(at, c, right);
      const Vec3 fwd{-right.z, 0, right.x};
      c.y = map.SurfaceAt(c.x, c.z);
      GameObject& zebra = PlaceWorld(s, "Zebra", &group, c, Quat::LookRotation(fwd));
      for (float x = -half + 0.8f; x <= half - 0.6f; x += 1.2f) {
        GameObject& stripe = Place(s, "ZebraStripe", &zebra, {x, 0.035f, 0});
        Shape(stripe, MeshShape::Box, {0.6f, 0.01f, 3}, zebraPaint);
      }
      StreetLife::Zone z;
      z.centre = c;
      z.radius = 2;
      AddMainWays(z, 3.5f, 2.5f);
      const int zone = static_cast<int>(life.zones.size());
      life.zones.push_back(std::move(z));
      // Two people, one at each kerb, crossing in turn.
      for (int side = 0; side < 2; ++side) {
        const float along = side == 0 ? -0.6f : 0.6f;
        const Vec3 a = c + right * (half + kKerbInM) + fwd * along;
        const Vec3 b = c - right * (half + kKerbInM) + fwd * along;
        StreetLife::Walker w;
        w.a = a;
        w.b = b;
        w.length = FlatDistance(a, b);
        w.forward = side == 0;
        w.t = w.forward ? 0 : w.length;
        w.zone = zone;
        w.speedMps = 1.2f + 0.3f * Noise(seed, zone, side);
        w.waitS = 2 + 8 * Noise(seed, side, zone + 7);
        const Vec3 at0 = w.forward ? a : b;
        GameObject& p = Figure("CrossingWalker" + std::to_string(figures),
                               {at0.x, map.GroundAt(at0.x, at0.z) + kPavementTopM, at0.z},
                               w.forward ? b - a : a - b);
        w.body = &p;
        w.anim = p.GetComponent<Animator>();
        w.anim->defaultState = "Idle";
        life.walkers.push_back(w);
      }
      clear.push_back({at - 14, at + 14});
    }
  }

  void Parked() {
    const int wanted = data.streets.parkedCars;
    if (wanted <= 0 || !in.addParked) return;
    struct Slot {
      Vec3 at;
      Quat rot;
    };
    std::vector<Slot> slots;
    for (const Stretch& st : FreeStretches(clear)) {
      const float half = WidthOf(ids[st.leg], ids[st.leg + 1]) / 2;
      for (float at = st.span.from + 4; at + 4 <= st.span.to; at += 7.5f) {
        Vec3 c, right;
        Across(at, c, right);
        const Vec3 fwd{-right.z, 0, right.x};
        // By the far kerb, facing the other way; by the near kerb only where the road is wide
        // enough to leave the bus its room.
        Vec3 p = c - right * (half - 0.95f);
        p.y = map.SurfaceAt(p.x, p.z);
        slots.push_back({p, Quat::LookRotation(-fwd)});
        if (half >= 9) {
          Vec3 q = c + right * (half - 1.2f);
          q.y = map.SurfaceAt(q.x, q.z);
          slots.push_back({q, Quat::LookRotation(fwd)});
        }
      }
    }
    if (slots.empty()) return;
    const size_t n = std::min(slots.size(), static_cast<size_t>(wanted));
    for (size_t i = 0; i < n; ++i) {
      const size_t pick =
          std::min(slots.size() - 1,
                   static_cast<size_t>((static_cast<float>(i) + 0.5f) *
                                       static_cast<float>(slots.size()) / static_cast<float>(n)));
      in.addParked(slots[pick].at, slots[pick].rot);
    }
  }

  void Pavements() {
    const int wanted = data.streets.pedestrians;
    if (wanted <= 0) return;
    std::vector<Stretch> free = FreeStretches(in.keepClear);
    std::erase_if(free, [](const Stretch& st) { return st.span.to - st.span.from < 20; });
    if (free.empty()) return;
    for (int i = 0; i < wanted; ++i) {
      const Stretch& st = free[static_cast<size_t>(i) % free.size()];
      const float half = WidthOf(ids[st.leg], ids[st.leg + 1]) / 2;
      const float span = st.span.to - st.span.from;
      const float len = std::min(span, 25 + 35 * Noise(seed, i, 1));
      const float from = st.span.from + (span - len) * Noise(seed, i, 2);
      const int side = (i / static_cast<int>(free.size())) % 2 == 0 ? 1 : -1;
      const float off = side * (half + 1.6f + 0.8f * Noise(seed, i, 3));
      Vec3 ca, cb, right;
      Across(from, ca, right);
      const Vec3 a = ca + right * off;
      Across(from + len, cb, right);
      const Vec3 b = cb + right * off;
      StreetLife::Walker w;
      w.a = a;
      w.b = b;
      w.length = std::max(1.0f, FlatDistance(a, b));
      w.t = w.length * Noise(seed, i, 4);
      w.forward = Noise(seed, i, 5) < 0.5f;
      w.speedMps = 1.1f + 0.5f * Noise(seed, i, 6);
      w.moving = true;
      Vec3 p = a + (b - a) * (w.t / w.length);
      p.y = map.GroundAt(p.x, p.z) + kPavementTopM;
      GameObject& fig = Figure("Walker" + std::to_string(figures), p, w.forward ? b - a : a - b);
      w.body = &fig;
      w.anim = fig.GetComponent<Animator>();
      w.anim->defaultState = "Walk";
      life.walkers.push_back(w);
    }
  }
};

}  // namespace

StreetLifeBuilt BuildStreetLife(Scene& s, GameObject& group, const StreetLifeSetup& in) {
  StreetLifeBuilt none;
  if (!in.data || !in.map || !in.ahead || !in.ahead->path) return none;
  auto& life = group.AddComponent<StreetLife>();
  life.route = in.ahead;
  life.map = in.map;
  LifeBuilder b{
      s,  group, in, *in.data, *in.map, *in.ahead->path, SeedOf(*in.data), life, {}, {}, {}, {},
      {}, {},    {}, {},       0};
  b.out.life = &life;
  for (int i = 0; i < 6; ++i) {
    const float h = static_cast<float>(i) / 6;
    b.shirts.push_back(
        MakeMaterial("WalkerShirt" + std::to_string(i),
                     {0.25f + 0.7f * h, 0.75f - 0.45f * h, 0.35f + 0.2f * (i % 3), 1}));
  }
  b.trousers = MakeMaterial("WalkerTrousers", {0.2f, 0.22f, 0.3f, 1});
  b.zebraPaint = MakeMaterial("ZebraPaint", {0.95f, 0.95f, 0.92f, 1});
  b.Route();
  if (std::find(b.ids.begin(), b.ids.end(), -1) != b.ids.end()) return b.out;
  b.CrossTraffic();
  b.Zebras();
  b.Parked();
  b.Pavements();
  return b.out;
}

}  // namespace bl::scenes
