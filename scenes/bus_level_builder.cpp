#include "scenes/bus_level_builder.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "levels/checkpoints.h"
#include "levels/game_managar.h"
#include "levels/passenger_stops.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "presentation/checkpost.h"
#include "presentation/tunnel_camera.h"
#include "scenes/build_helpers.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/level_route.h"
#include "scenes/parking_bay.h"
#include "scenes/street_life.h"

namespace bl::scenes {

namespace {

// Stop-like volumes lie ahead of their stop, so a bus that drives in at arrival speed is held
// about where the stop places it.
constexpr float kVolumeAheadM = 6.5f;
constexpr float kPassengerSpeedMps = 1.6f;
constexpr float kKerbSideM = 6.3f;  // pavement beside the lane, right of the lane centre

struct Looks {
  MaterialRef stopPaint = MakeMaterial("StopPaint", {0.95f, 0.8f, 0.1f, 1});
  MaterialRef marker = MakeMaterial("Marker", {0.2f, 0.9f, 0.35f, 1});
  MaterialRef dropMarker = MakeMaterial("DropMarker", {0.95f, 0.45f, 0.1f, 1});
  MaterialRef shelter = MakeMaterial("Shelter", {0.3f, 0.45f, 0.7f, 1});
  MaterialRef checkpoint = MakeMaterial("CheckpointBanner", {0.15f, 0.75f, 0.95f, 1});
  MaterialRef booth = MakeMaterial("Booth", {0.85f, 0.85f, 0.8f, 1});
  MaterialRef gate = MakeMaterial("Gate", {0.9f, 0.15f, 0.1f, 1});
  MaterialRef tunnel = MakeMaterial("TunnelWalls", {0.55f, 0.55f, 0.58f, 1}, "concrete");
  MaterialRef pit = MakeMaterial("Pit", {0.06f, 0.05f, 0.05f, 1});
  MaterialRef stopLine = MakeMaterial("StopLine", {0.95f, 0.95f, 0.95f, 1});
  std::vector<MaterialRef> carPaints = {MakeMaterial("CarRed", {0.8f, 0.12f, 0.1f, 1}),
                                        MakeMaterial("CarBlue", {0.15f, 0.3f, 0.75f, 1}),
                                        MakeMaterial("CarTaxi", {0.98f, 0.8f, 0.1f, 1}),
                                        MakeMaterial("CarSilver", {0.7f, 0.72f, 0.75f, 1}),
                                        MakeMaterial("CarGreen", {0.15f, 0.5f, 0.25f, 1}),
                                        MakeMaterial("CarWhite", {0.92f, 0.92f, 0.9f, 1})};
  std::vector<MaterialRef> shirts = {MakeMaterial("Shirt0", {0.8f, 0.2f, 0.2f, 1}),
                                     MakeMaterial("Shirt1", {0.2f, 0.5f, 0.8f, 1}),
                                     MakeMaterial("Shirt2", {0.9f, 0.75f, 0.2f, 1}),
                                     MakeMaterial("Shirt3", {0.3f, 0.7f, 0.35f, 1})};
  MaterialRef trousers = MakeMaterial("Trousers", {0.18f, 0.2f, 0.28f, 1});
};

// A walking figure: a walker (off until its stop sends it), "Walk" and "Idle", and a small
// kinematic trigger so it touches the bus's door and pavement volumes.
GameObject& Passenger(Scene& s, GameObject& parent, std::string name, Vec3 pos, Quat rot,
                      const MaterialRef& shirt, const Looks& looks) {
  GameObject& p = PlaceWorld(s, std::move(name), &parent, pos, rot);
  auto& walker = p.AddComponent<PathWalker>();
  walker.speedMps = kPassengerSpeedMps;
  walker.SetEnabled(false);
  auto& anim = p.AddComponent<Animator>();
  anim.AddState("Walk", 0.9f, true);
  anim.AddState("Idle", 1, true);
  anim.defaultState = "Idle";
  // Six looks, picked by the figure's name so a stop's queue is mixed.
  static const char* kLooks[] = {"passenger_1", "passenger_2", "passenger_3",
                                 "passenger_4", "passenger_5", "passenger_6"};
  uint32_t h = 2166136261u;
  for (char ch : p.name()) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
  Model(p, kLooks[h % 6], {shirt, looks.trousers});
  auto& body = p.AddComponent<RigidBody>();
  body.useGravity = false;
  body.massKg = 70;
  body.SetKinematic(true);
  auto& feet = p.AddComponent<SphereCollider>();
  feet.isTrigger = true;
  feet.radius = 0.3f;
  feet.center = {0, 1, 0};
  return p;
}

// The stop object itself: trigger, marking (its renderer) and marker (its first child).
GameObject& StopObject(Scene& s, GameObject& group, std::string name, const LanePose& at,
                       const Looks& looks, const MaterialRef& markerPaint) {
  GameObject& stop = PlaceWorld(s, std::move(name), &group, at.position, at.rotation);
  Trigger(stop, {6, 4, 2}, {0, 2, kVolumeAheadM});
  Model(stop, "stop_marking", {looks.stopPaint});
  GameObject& marker = PlaceWorld(s, "Marker", &stop, at.Local({0, 4.5f, 0}), at.rotation);
  Model(marker, "marker", {markerPaint});
  GameObject& shelter = PlaceWorld(s, "Shelter", &stop, at.Local({8.6f, 0, 0}), at.rotation);
  Model(shelter, "bus_stop", {looks.shelter});
  return stop;
}

// The traffic lights along a lane, read at the game time of the moment asked.
LaneLights Lights(const LanePath& lane, const std::shared_ptr<const DistrictMap>& map,
                  Engine& engine) {
  return LightsAlong(lane, map, engine.time());
}

struct Builder {
  Scene& s;
  const LevelData& data;
  const LevelContext& ctx;
  GameObject& group;
  std::shared_ptr<const LanePath> lane;
  Looks looks;
  int figures = 0;

  LanePose At(float dist) const { return PoseAt(*lane, dist); }

  GameObject& PickStop(const StopData& st, int n) {
    LanePose at = At(st.s);
    GameObject& stop =
        StopObject(s, group, "PickStop" + std::to_string(n), at, looks, looks.marker);
    auto& pick = stop.AddComponent<Pick_Passengers>();
    if (!st.name.empty()) stop.AddComponent<StopName>().name = st.name;
    pick.BusPosNew =
        &PlaceWorld(s, "PickBusPos" + std::to_string(n), &group, at.position, at.rotation);
    const Quat facingRoad = Quat::LookRotation(-at.right);
    for (int k = 0; k < st.passengers; ++k) {
      Vec3 pos = at.Local({kKerbSideM + 0.4f * (k % 2), 0, 2.6f + 1.3f * k});
      GameObject& p = Passenger(s, group, "Passenger" + std::to_string(figures), pos, facingRoad,
                                looks.shirts[figures % looks.shirts.size()], looks);
      ++figures;
      p.AddComponent<GetBusPathPick>().PickScript = &pick;
      pick.Pessenger.push_back(&p);
    }
    return stop;
  }

  GameObject& DropStop(const StopData& st, int n) {
    LanePose at = At(st.s);
    GameObject& stop =
        StopObject(s, group, "DropStop" + std::to_string(n), at, looks, looks.dropMarker);
    auto& drop = stop.AddComponent<Drop_Passenger>();
    if (!st.name.empty()) stop.AddComponent<StopName>().name = st.name;
    drop.BusPosNew =
        &PlaceWorld(s, "DropBusPos" + std::to_string(n), &group, at.position, at.rotation);
    drop.IsDropPoint = st.final;
    // Inside the door of the bus as it will stand here, in a queue towards the aisle.
    const Quat facingOut = Quat::LookRotation(at.right);
    for (int k = 0; k < st.passengers; ++k) {
      Vec3 pos = at.Local(kBusDoorLocal - Vec3{0.45f * k, 0, 0});
      GameObject& p = Passenger(s, group, "LeavingPassenger" + std::to_string(figures), pos,
                                facingOut, looks.shirts[figures % looks.shirts.size()], looks);
      ++figures;
      auto& leave = p.AddComponent<SetDropPath>();
      leave.DropScript = &drop;
      leave.IsDropPoint = st.final;
      p.SetActive(false);
      drop.Pessenger.push_back(&p);
    }
    return stop;
  }

  void Checkpoints() {
    GameObject* next = nullptr;
    for (size_t i = data.checkpoints.size(); i-- > 0;) {
      LanePose at = At(data.checkpoints[i]);
      // The arch spans the street; the point the arrow is measured to is on the lane.
      std::string name = i == 0 ? "Checkpoint" : "Checkpoint" + std::to_string(i);
      GameObject& c = PlaceWorld(s, std::move(name), &group, at.position, at.rotation);
      Trigger(c, {7, 6, 2}, {0, 3, 0});
      auto& cp = c.AddComponent<NextCheckpoint>();
      cp.NextCheck = next;
      cp.Arrow = ctx.arrow;
      GameObject& arch = PlaceWorld(s, "Arch", &c, at.Local({-kLaneOffsetM, 0, 0}), at.rotation);
      Model(arch, "checkpoint", {looks.checkpoint}, {13, 6, 1});
      if (i != 0) c.SetActive(false);
      next = &c;
    }
  }

  void Checkpost(float at_s, int n) {
    LanePose at = At(at_s);
    const std::string tag = std::to_string(n);
    GameObject& post = PlaceWorld(s, "Checkpost" + tag, &group, at.position, at.rotation);

    GameObject& cam = PlaceWorld(s, "CheckpostCam" + tag, &post, at.Local({9, 5, -7}));
    cam.transform().LookAt(at.Local({0, 1.5f, 6}));
    cam.AddComponent<Camera>().depth = 2;
    cam.SetActive(false);

    GameObject& booth =
        PlaceWorld(s, "CheckpostBooth" + tag, &post, at.Local({8.2f, 0, 9}), at.rotation);
    Model(booth, "checkpost", {looks.booth});

    // The barrier arm reaches from its post at the kerb across the lane.
    GameObject& gateObj =
        PlaceWorld(s, "CheckpostGate" + tag, &post, at.Local({kLaneOffsetM + 0.2f, 0, 9}),
                   at.rotation * Quat::AngleAxis(180, Vec3::Up()));
    Model(gateObj, "checkpost_gate", {looks.gate});
    auto& gate = gateObj.AddComponent<Animator>();
    gate.AddState("GateOpen", 2);
    gate.defaultState = "GateOpen";
    gate.SetEnabled(false);

    // The guard walks from the booth to the bus's door side, waves, and the gate opens.
    GameObject& pathObj = PlaceWorld(s, "GuardPath" + tag, &post, at.position, at.rotation);
    auto& path = pathObj.AddComponent<PathObject>();
    path.points = {{5.6f, 0, 7.5f}, {2.7f, 0, 5.0f}};
    GameObject& guard =
        PlaceWorld(s, "Gaurd", &post, at.Local({7.0f, 0, 8.0f}), Quat::LookRotation(-at.right));
    Model(guard, "guard", {});
    auto& walker = guard.AddComponent<PathWalker>();
    walker.speedMps = 1.5f;
    walker.AssignPath(&path);
    auto& figure = guard.AddComponent<Animator>();
    figure.AddState("Walk", 0.9f, true);
    figure.AddState("Idle", 1, true);
    figure.AddState(std::string(OpenGateSecurityMan::kWaveState), 2.0f);
    figure.defaultState = "Walk";
    auto& man = guard.AddComponent<OpenGateSecurityMan>();
    man.SecurityGaurd = &figure;
    man.Checkpost = &gate;
    guard.SetActive(false);

    GameObject& volume = PlaceWorld(s, "CheckpostVolume" + tag, &post, at.position, at.rotation);
    Trigger(volume, {6, 4, 2}, {0, 2, kVolumeAheadM});
    Shape(volume, MeshShape::Box, {6.5f, 0.03f, 0.5f}, looks.stopLine);  // the bus waits here
    auto& control = volume.AddComponent<OpenCheckpostGateCollider>();
    control.CheckpostCam = &cam;
    control.DriveCam = ctx.driveCam;
    control.Gaurd = &guard;
    control.AllControls = ctx.hud.allControls;
    control.UIBorder = ctx.hud.border;
    man.CheckPostControl = &control;
  }

  void Tunnel(const RangeData& t, int n) {
    const std::string tag = std::to_string(n);
    LanePose mid = At((t.from + t.to) / 2);
    GameObject& tube =
        PlaceWorld(s, "Tunnel" + tag, &group, mid.Local({-kLaneOffsetM, 0, 0}), mid.rotation);
    Model(tube, "tunnel", {looks.tunnel}, {17, 7.5f, t.to - t.from});
    for (int end = 0; end < 2; ++end) {
      LanePose at = At(end == 0 ? t.from : t.to);
      GameObject& v = PlaceWorld(s, (end == 0 ? "TunnelIn" : "TunnelOut") + tag, &group,
                                 at.position, at.rotation);
      Trigger(v, {7, 5, 2}, {0, 2.5f, 0});
      auto& set = v.AddComponent<Tunnel_Camera_Set>();
      set.Arrow = ctx.arrow ? Ref<GameObject>(&ctx.arrow->gameObject()) : Ref<GameObject>();
      set.NewTransformArrow = ctx.arrowTunnel;
      set.DefaultTransformArrow = ctx.arrowDefault;
    }
  }

  // The route's lane and the oncoming lane (on a route that may be driven back) always exist,
  // with or without cars, so the street life can see who uses them.
  std::shared_ptr<TrafficLane> ahead, oncoming;
  int cars = 0;
  int parked = 0;

  void Traffic(LevelTrafficBinder& binder) {
    ahead = std::make_shared<TrafficLane>();
    ahead->path = lane;
    ahead->lightAhead = Lights(*lane, ctx.map, group.engine());
    binder.lanes.push_back(ahead);
    bool twoWay = false;
    for (const TrafficData& t : data.traffic) twoWay |= t.lane == TrafficData::Lane::Oncoming;
    if (!twoWay && ctx.map) {
      std::vector<Vec3> back(data.routeNodes.rbegin(), data.routeNodes.rend());
      twoWay = CheckRouteOnMap(back, *ctx.map).ok();
    }
    if (twoWay) {
      // The same streets the other way round: the lane on the left of the route.
      std::vector<Vec3> back(data.routeNodes.rbegin(), data.routeNodes.rend());
      LanePath path = MakeLanePath(back);
      if (ctx.map) LiftOntoMap(path, *ctx.map);
      oncoming = std::make_shared<TrafficLane>();
      oncoming->path = std::make_shared<const LanePath>(std::move(path));
      oncoming->lightAhead = Lights(*oncoming->path, ctx.map, group.engine());
      binder.lanes.push_back(oncoming);
    }
    for (const TrafficData& t : data.traffic) {
      const std::shared_ptr<TrafficLane>& tl =
          t.lane == TrafficData::Lane::Ahead ? ahead : oncoming;
      const LanePath& path = *tl->path;
      for (int k = 0; k < t.count; ++k) {
        float routeS = t.s + t.spacingM * k;
        if (routeS > lane->length()) break;
        float laneS = t.lane == TrafficData::Lane::Ahead
                          ? routeS
                          : path.Project(lane->PointAt(routeS) -
                                         PoseAt(*lane, routeS).right * (2 * kLaneOffsetM));
        Car(tl, laneS, t.speedKmh, cars++);
      }
    }
  }

  // Cross traffic, parked cars and people along the route, clear of the level's own features.
  void Streets(LevelTrafficBinder& binder, LevelRoute& route) {
    StreetLifeSetup setup;
    setup.data = &data;
    setup.map = ctx.map;
    setup.ahead = ahead;
    setup.oncoming = oncoming;
    setup.keepClear.push_back({0, data.startS + 30});
    for (const StopData& st : data.stops) setup.keepClear.push_back({st.s - 30, st.s + 25});
    for (float c : data.checkposts) setup.keepClear.push_back({c - 35, c + 25});
    // Nothing holds the traffic soon after a tunnel either, so no queue reaches back into it
    // (its camera volumes count each time the bus enters them).
    for (const RangeData& t : data.tunnels) {
      setup.keepClear.push_back({t.from - 15, t.to + 80});
      setup.noCrossTraffic.push_back({t.from - 30, t.to + 80});
    }
    if (data.finishS) setup.keepClear.push_back({*data.finishS - 30, *data.finishS + 20});
    setup.keepClear.push_back({route.endS - 30, lane->length() + 1});
    setup.addCar = [this](const std::shared_ptr<TrafficLane>& tl, float at, float kmh) {
      Car(tl, at, kmh, cars++);
    };
    setup.addParked = [this](Vec3 at, Quat rot) {
      const int n = parked++;
      GameObject& car = AddParkedCar(
          s, group, n, at, rot, looks.carPaints[(n * 5 + 3) % looks.carPaints.size()], "IaCar");
      car.FindChild("HitVolume")->AddComponent<Traffic_car_Collision>();
    };
    StreetLifeBuilt built = BuildStreetLife(s, group, setup);
    for (auto& tl : built.crossLanes) binder.lanes.push_back(tl);
    route.holds = ahead->holds;
  }

  void Car(const std::shared_ptr<TrafficLane>& tl, float laneS, float speedKmh, int n) {
    const MaterialRef& paint = TrafficKind(n) == 1
                                   ? looks.carPaints[2]
                                   : looks.carPaints[(n * 7 + 1) % looks.carPaints.size()];
    TrafficCar& car = AddTrafficCar(s, group, n, tl, laneS, speedKmh, paint, "IaCar");
    car.gameObject().FindChild("HitVolume")->AddComponent<Traffic_car_Collision>();
  }

  void Cones() {
    int n = 0;
    for (const ObstacleData& o : data.obstacles) {
      LanePose at = At(o.s);
      GameObject& cone = PlaceWorld(s, "Cone" + std::to_string(n++), &group,
                                    at.Local({o.side, 0, 0}), at.rotation);
      Trigger(cone, {0.5f, 0.8f, 0.5f}, {0, 0.4f, 0}, "Col");
      Model(cone, "cone", {});
    }
  }

  void FailZones() {
    int n = 0;
    for (const FailZoneData& f : data.failZones) {
      GameObject& zone = PlaceWorld(s, "FailZone" + std::to_string(n++), &group, f.position);
      Trigger(zone, f.size, {0, f.size.y / 2, 0}, "Fail");
      GameObject& pit = PlaceWorld(s, "Pit", &zone, f.position + Vec3{0, 0.03f, 0});
      Shape(pit, MeshShape::Box, {f.size.x, 0.04f, f.size.z}, looks.pit);
      // Barriers along the edge that faces the route.
      Vec3 toRoute = data.routeNodes.front() - f.position;
      toRoute.y = 0;
      bool alongX = std::fabs(toRoute.x) > std::fabs(toRoute.z);
      Vec3 edge = alongX ? Vec3{std::copysign(f.size.x / 2, toRoute.x), 0, 0}
                         : Vec3{0, 0, std::copysign(f.size.z / 2, toRoute.z)};
      Vec3 across = alongX ? Vec3::Forward() : Vec3::Right();
      float width = alongX ? f.size.z : f.size.x;
      Quat facing = Quat::LookRotation(alongX ? Vec3::Right() : Vec3::Forward());
      for (float w = -width / 2 + 1.2f; w <= width / 2 - 1.0f; w += 2.2f) {
        GameObject& b = PlaceWorld(s, "Barrier", &zone, f.position + edge + across * w, facing);
        Model(b, "barrier", {});
      }
    }
  }

  // The parking bay: its lines on the road and the bay that watches the bus stand in it.
  void Bay(float at_s) {
    LanePose at = At(at_s);
    GameObject& bay = PlaceWorld(s, "ParkingBay", &group, at.position, at.rotation);
    auto& watch = bay.AddComponent<ParkingBay>();
    const float w = watch.widthM, l = watch.lengthM;
    const Vec3 lines[4][2] = {{{-w / 2, 0.03f, 0}, {0.2f, 0.02f, l}},
                              {{w / 2, 0.03f, 0}, {0.2f, 0.02f, l}},
                              {{0, 0.03f, -l / 2}, {w, 0.02f, 0.2f}},
                              {{0, 0.03f, l / 2}, {w, 0.02f, 0.2f}}};
    for (const auto& [centre, size] : lines) {
      GameObject& line = PlaceWorld(s, "BayLine", &bay, at.Local(centre), at.rotation);
      Shape(line, MeshShape::Box, size, looks.stopLine);
    }
  }

  void Finish(float at_s) {
    LanePose at = At(at_s);
    GameObject& finish = PlaceWorld(s, "FinishLine", &group, at.position, at.rotation);
    Trigger(finish, {7, 5, 2}, {0, 2.5f, 0}, "Finish");
    GameObject& arch =
        PlaceWorld(s, "FinishArch", &finish, at.Local({-kLaneOffsetM, 0, 0}), at.rotation);
    Model(arch, "finish", {});
  }
};

}  // namespace

LanePose PoseAt(const LanePath& lane, float s) {
  LanePose p;
  p.position = lane.PointAt(s);
  p.forward = lane.DirectionAt(s);
  p.forward.y = 0;
  p.forward = p.forward.Normalized();
  p.right = Vec3{p.forward.z, 0, -p.forward.x};
  p.rotation = Quat::LookRotation(p.forward);
  return p;
}

void StopOrder::Arm(GameObject& stop, bool on) {
  if (auto* mesh = stop.GetComponent<MeshRenderer>()) mesh->SetEnabled(on);
  if (auto* box = stop.GetComponent<BoxCollider>()) box->SetEnabled(on);
  if (stop.childCount() > 0) stop.child(0)->SetActive(on);
}

void StopOrder::OnStart() {
  for (size_t i = 0; i < stops.size(); ++i)
    if (GameObject* st = stops[i].get()) Arm(*st, i == 0);
}

GameObject* StopOrder::live() const { return next_ < stops.size() ? stops[next_].get() : nullptr; }

void StopOrder::OnUpdate() {
  // A served stop switches itself off; the next one is armed then.
  while (next_ < stops.size() && (!stops[next_] || !stops[next_]->activeSelf())) {
    ++next_;
    if (GameObject* st = live()) Arm(*st, true);
  }
  Directional_Arrow* a = arrow.get();
  if (!a || !a->targetSet()) return;
  if (GameObject* st = live()) {
    a->target = st;
    pointing_ = true;
  } else if (pointing_) {
    // Back to the chain: the first checkpoint still waiting to be reached.
    pointing_ = false;
    a->target.reset();
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
      GameObject* c = gameObject().child(i);
      if (c && c->activeSelf() && c->GetComponent<NextCheckpoint>()) {
        a->target = c;
        break;
      }
    }
  }
}

void LevelTrafficBinder::OnSetUp() {
  Game_Managar* manager = Game_Managar::Instance.get();
  GameObject* bus = manager ? manager->PlayerBus.get() : nullptr;
  if (!bus) {
    engine().log().Write("LevelTrafficBinder: no bus to keep the traffic away from");
    return;
  }
  for (auto& lane : lanes) lane->player = bus;
}

LevelGroup BuildBusLevel(Scene& s, const LevelData& data, const LevelContext& ctx,
                         const std::string& groupName) {
  GameObject& group = s.CreateObject(groupName);
  group.SetActive(false);
  LanePath flat = MakeLanePath(data.routeNodes);
  if (ctx.map) LiftOntoMap(flat, *ctx.map);
  auto lane = std::make_shared<const LanePath>(std::move(flat));
  Builder b{s, data, ctx, group, lane, Looks{}, 0, {}, {}, 0, 0};

  const LanePose start = b.At(data.startS);
  GameObject& startPoint = PlaceWorld(s, "StartPoint", &group, start.position, start.rotation);

  auto& route = group.AddComponent<LevelRoute>();
  route.lane = lane;
  route.lightAhead = Lights(*lane, ctx.map, group.engine());
  route.parking = data.flow == "parking";
  route.endS = lane->length();
  int picks = 0, drops = 0;
  auto& order = group.AddComponent<StopOrder>();
  order.arrow = ctx.arrow;
  for (const StopData& st : data.stops) {
    route.slowPoints.push_back(st.s);
    if (st.kind == StopData::Kind::Pick) {
      order.stops.push_back(&b.PickStop(st, picks++));
    } else {
      order.stops.push_back(&b.DropStop(st, drops++));
      if (st.final) route.endS = std::min(route.endS, st.s);
    }
  }
  for (size_t i = 0; i < data.checkposts.size(); ++i) {
    route.slowPoints.push_back(data.checkposts[i]);
    b.Checkpost(data.checkposts[i], static_cast<int>(i));
  }
  std::sort(route.slowPoints.begin(), route.slowPoints.end());
  if (data.finishS) {
    route.endS = std::min(route.endS, *data.finishS);
    if (route.parking)
      b.Bay(*data.finishS);
    else
      b.Finish(*data.finishS);
  }
  b.Checkpoints();
  for (size_t i = 0; i < data.tunnels.size(); ++i) b.Tunnel(data.tunnels[i], static_cast<int>(i));
  auto& binder = group.AddComponent<LevelTrafficBinder>();
  b.Traffic(binder);
  if (ctx.map) b.Streets(binder, route);
  b.Cones();
  b.FailZones();
  return {&group, &startPoint};
}

LevelGroup BuildEmptyLevel(Scene& s, const std::string& groupName) {
  GameObject& group = s.CreateObject(groupName);
  group.SetActive(false);
  GameObject& start = s.CreateObject("StartPoint", &group);
  return {&group, &start};
}

}  // namespace bl::scenes
