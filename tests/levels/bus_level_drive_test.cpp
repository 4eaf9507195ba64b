// A small level driven end to end through the physics, the bus moved by vehicle input only:
// pick-up stop, checkpoint chain, checkpost, tunnel, a traffic car and the final drop-off.
// Beside it, the contacts that must count once, exercised through the physics as well.
#include <gtest/gtest.h>

#include <functional>

#include "levels/checkpoints.h"
#include "levels/directional_arrow.h"
#include "levels/passenger_stops.h"
#include "presentation/checkpost.h"
#include "presentation/tunnel_camera.h"
#include "shell/keys.h"
#include "tests/levels/bus_level_fixture.h"

namespace bl::test {
namespace {

constexpr double kFrame = 1.0 / 60;

// The route along +z and everything on it, inside level group 0 of mode 0.
struct Route {
  Ref<GameObject> pickStop, dropStop, checkpoint1, checkpoint2, checkpoint3;
  std::vector<Ref<GameObject>> boarding, leaving;
  Ref<Directional_Arrow> arrow;
  Ref<GameObject> checkpostCam, guard;
  Ref<PathWalker> guardWalker;
  Ref<Animator> guardFigure, gate;
  Ref<BoxCollider> tunnelIn, tunnelOut;
  Ref<GameObject> car;
};

GameObject& Make(Scene& s, const std::string& name, GameObject* parent, Vec3 pos,
                 bool active = true) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetPosition(pos);
  if (!active) o.SetActive(false);
  return o;
}

BoxCollider& Trigger(GameObject& o, Vec3 size, std::string tag = "Untagged") {
  o.SetTag(std::move(tag));
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  return box;
}

GameObject& Walker(Scene& s, const std::string& name, GameObject* parent, Vec3 pos, bool active) {
  GameObject& p = Make(s, name, parent, pos, active);
  auto& walker = p.AddComponent<PathWalker>();
  walker.speedMps = 3;
  walker.SetEnabled(false);
  auto& feet = p.AddComponent<SphereCollider>();
  feet.isTrigger = true;
  feet.radius = 0.3f;
  feet.center = {0, 1, 0};
  Make(s, "Figure", &p, pos).AddComponent<Animator>();
  return p;
}

void BuildRoute(BusLevel& l, Scene& s, Route& r) {
  GameObject& level = *l.levelGroup;
  GameObject& bus = *l.bus;

  // Viewpoints of the pick-up camera ride with the bus.
  l.pickCam->waypoints = {&Make(s, "PickView1", &bus, {6, 3, 8}),
                          &Make(s, "PickView2", &bus, {6, 2, 0})};
  l.pickCam->animSpeedd = 2;
  l.dropCam->waypoints = {&Make(s, "DropView1", &bus, {-6, 3, 6})};
  l.dropCam->animSpeedd = 2;

  // Paths by name and the volumes that end boarding and leaving, beside the door (x = +1.25).
  Make(s, "BusPathPick", &level, {}).AddComponent<PathObject>().points = {{4, 0, 45},
                                                                          {1.3f, 0, 45}};
  Make(s, "BusPathDrop", &level, {}).AddComponent<PathObject>().points = {{4, 0, 345}, {7, 0, 345}};
  Trigger(Make(s, "DoorVolume", &level, {2.5f, 1, 45}), {1, 2, 2},
          std::string(stop_names::LastPassengerDetect));
  Trigger(Make(s, "PavementEnd", &level, {5, 1, 345}), {1, 2, 2},
          std::string(stop_names::DropLastPessenger));

  // Pick-up stop at z 40 with two passengers.
  GameObject& pick = Make(s, "PickStop", &level, {0, 1.5f, 40});
  Trigger(pick, {6, 4, 2});
  pick.AddComponent<MeshRenderer>();
  Make(s, "Marker", &pick, {0, 3, 40});
  auto& pp = pick.AddComponent<Pick_Passengers>();
  pp.BusPosNew = &Make(s, "PickBusPos", &level, {0, 0.1f, 45});
  for (int i = 0; i < 2; ++i) {
    GameObject& p =
        Walker(s, "Boarding" + std::to_string(i), &level, {10.0f + i, 0, 44.0f + 2 * i}, true);
    p.AddComponent<GetBusPathPick>().PickScript = &pp;
    pp.Pessenger.push_back(&p);
    r.boarding.push_back(&p);
  }
  r.pickStop = &pick;

  // The arrow rides above the bus; the chain runs 80, 120, 160.
  GameObject& arrowObj = Make(s, "Arrow", &bus, {0, 4, 0});
  r.arrow = &arrowObj.AddComponent<Directional_Arrow>();
  GameObject* next = nullptr;
  Ref<GameObject>* slots[] = {&r.checkpoint3, &r.checkpoint2, &r.checkpoint1};
  const char* names[] = {"Checkpoint3", "Checkpoint2", "Checkpoint"};
  for (int i = 0; i < 3; ++i) {
    GameObject& c = Make(s, names[i], &level, {0, 1, 160.0f - 40 * i}, i == 2);
    Trigger(c, {8, 4, 2});
    auto& cp = c.AddComponent<NextCheckpoint>();
    cp.NextCheck = next;
    cp.Arrow = r.arrow;
    *slots[i] = &c;
    next = &c;
  }

  // Checkpost at z 200: the guard walks 5 m at 2.5 m/s and waves for 1.5 s.
  GameObject& postCam = Make(s, "CheckpostCam", &level, {10, 5, 195}, false);
  postCam.AddComponent<Camera>().depth = 3;
  r.checkpostCam = &postCam;
  GameObject& guard = Make(s, "Gaurd", &level, {8, 0, 205}, false);
  r.guard = &guard;
  auto& guardPath = Make(s, "GuardPath", &level, {}).AddComponent<PathObject>();
  guardPath.points = {{3, 0, 205}};
  r.guardWalker = &guard.AddComponent<PathWalker>();
  r.guardWalker->speedMps = 2.5f;
  r.guardWalker->AssignPath(&guardPath);
  r.guardFigure = &Make(s, "GuardFigure", &guard, {8, 0, 205}).AddComponent<Animator>();
  r.guardFigure->AddState("Idle", 1, true);
  r.guardFigure->AddState(std::string(OpenGateSecurityMan::kWaveState), 1.5f);
  GameObject& gateObj = Make(s, "Gate", &level, {4, 1, 210});
  r.gate = &gateObj.AddComponent<Animator>();
  r.gate->AddState("GateOpen", 2);
  r.gate->defaultState = "GateOpen";
  r.gate->SetEnabled(false);
  GameObject& post = Make(s, "CheckpostVolume", &level, {0, 1.5f, 200});
  Trigger(post, {6, 4, 1});
  post.AddComponent<MeshRenderer>();
  auto& gc = post.AddComponent<OpenCheckpostGateCollider>();
  gc.CheckpostCam = &postCam;
  gc.DriveCam = l.driveCam;
  gc.Gaurd = &guard;
  gc.AllControls = l.allControls;
  gc.UIBorder = l.border;
  auto& man = guard.AddComponent<OpenGateSecurityMan>();
  man.SecurityGaurd = r.guardFigure;
  man.Checkpost = r.gate;
  man.CheckPostControl = &gc;

  // Tunnel from z 240 to z 270: one volume at each mouth.
  GameObject& inPlace = Make(s, "ArrowInTunnel", &bus, {0, 2, 4});
  GameObject& outPlace = Make(s, "ArrowOnRoad", &bus, {0, 4, 0});
  for (float z : {240.0f, 270.0f}) {
    GameObject& t = Make(s, "TunnelMouth", &level, {0, 2, z});
    (z < 250 ? r.tunnelIn : r.tunnelOut) = &Trigger(t, {8, 5, 1});
    auto& tc = t.AddComponent<Tunnel_Camera_Set>();
    tc.NewTransformArrow = &inPlace;
    tc.DefaultTransformArrow = &outPlace;
    tc.Arrow = &arrowObj;
  }

  // A traffic car in the lane at z 300 (its hit volume only).
  GameObject& car = Make(s, "TrafficCar", &level, {0, 1, 300});
  Trigger(car, {2, 2, 4}, "Traffic");
  car.AddComponent<Traffic_car_Collision>();
  r.car = &car;

  // The final drop-off at z 340; its passenger waits inside the bus's door.
  GameObject& drop = Make(s, "DropStop", &level, {0, 1.5f, 340});
  Trigger(drop, {6, 4, 2});
  drop.AddComponent<MeshRenderer>();
  Make(s, "Marker", &drop, {0, 3, 340});
  auto& dp = drop.AddComponent<Drop_Passenger>();
  dp.BusPosNew = &Make(s, "DropBusPos", &level, {0, 0.1f, 345});
  dp.IsDropPoint = true;
  GameObject& leaver = Walker(s, "Leaving0", &level, {1.6f, 0, 345}, false);
  auto& sd = leaver.AddComponent<SetDropPath>();
  sd.DropScript = &dp;
  sd.IsDropPoint = true;
  dp.Pessenger.push_back(&leaver);
  r.leaving.push_back(&leaver);
  r.dropStop = &drop;
}

class BusLevelDrive : public ::testing::Test {
 protected:
  Route r;
  BusLevel lvl{[this](BusLevel& l, Scene& s) { BuildRoute(l, s, r); }};
  double cruiseKmh = 30;

  // One frame with a simple cruise control on the throttle.
  void Step() {
    VehicleControls c;
    c.throttle = lvl.vehicle->speedKmh() < cruiseKmh ? 0.7f : 0;
    lvl.eng.engine().vehicles().overrideControls = c;
    lvl.eng.RunFrame();
  }
  // Drives until `done` holds after a frame; false if it never does within `seconds`.
  bool DriveUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
      Step();
      if (done()) return true;
    }
    return false;
  }
  void Drive(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) Step();
  }
  double Now() { return lvl.Now(); }
  float Xz(Vec3 a, Vec3 b) { return Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }
};

TEST_F(BusLevelDrive, ALevelPlaysFromThePickUpToTheFinalDropOff) {
  ASSERT_TRUE(lvl.levelGroup->activeSelf());
  ASSERT_EQ(lvl.eng.ErrorCount(), 0u) << lvl.eng.log().lines().back();

  // Pick-up: the bus is placed, frozen and shown from the cut-scene camera.
  ASSERT_TRUE(DriveUntil([&] { return lvl.busBody->isKinematic(); }, 15));
  EXPECT_LT(Xz(lvl.bus->transform().position(), {0, 0, 45}), 1e-3f);
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(lvl.camPick->activeSelf());
  EXPECT_FALSE(lvl.driveCam->activeSelf());
  EXPECT_FALSE(lvl.allControls->activeSelf());
  EXPECT_FALSE(r.pickStop->GetComponent<BoxCollider>()->enabled());
  for (const auto& p : r.boarding) EXPECT_TRUE(p->GetComponent<PathWalker>()->enabled());
  Vec3 camStart = lvl.camPick->transform().position();

  // The passengers walk to the door and board; 2 s later the bus is free again.
  ASSERT_TRUE(DriveUntil([&] { return !r.boarding[0].valid(); }, 10));
  const double boarded = Now();
  EXPECT_FALSE(r.boarding[1].valid());
  EXPECT_TRUE(lvl.seated->activeSelf());
  EXPECT_GT(Distance(lvl.camPick->transform().position(), camStart), 0.5f) << "the glide ran";
  ASSERT_TRUE(DriveUntil([&] { return !lvl.busBody->isKinematic(); }, 5));
  EXPECT_NEAR(Now() - boarded, 2.0, 1e-6);
  EXPECT_TRUE(lvl.Free());
  EXPECT_TRUE(lvl.driveCam->activeSelf());
  EXPECT_FALSE(lvl.camPick->activeSelf());
  EXPECT_TRUE(lvl.allControls->activeSelf());
  EXPECT_FALSE(r.pickStop->activeSelf());
  EXPECT_EQ(lvl.Plays("Pessenger_entring"), 1);

  // The checkpoint chain hands the arrow on; the last one removes it.
  ASSERT_TRUE(DriveUntil([&] { return r.arrow->target == r.checkpoint2; }, 15));
  EXPECT_FALSE(r.checkpoint1.valid());
  EXPECT_TRUE(lvl.fade->activeSelf());
  ASSERT_TRUE(DriveUntil([&] { return r.arrow->target == r.checkpoint3; }, 15));
  ASSERT_TRUE(DriveUntil([&] { return !r.arrow.valid(); }, 15));
  EXPECT_FALSE(r.checkpoint3.valid());

  // The checkpost holds the bus until the guard has waved the gate open.
  ASSERT_TRUE(DriveUntil([&] { return r.checkpostCam->activeSelf(); }, 15));
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(r.guard->activeSelf());
  EXPECT_FALSE(lvl.allControls->activeSelf());
  ASSERT_TRUE(DriveUntil([&] { return lvl.Plays("GaurdGreetings") == 1; }, 5));
  EXPECT_FALSE(r.guardWalker->enabled());
  EXPECT_TRUE(r.guardFigure->GetBool("isWaving"));
  EXPECT_TRUE(lvl.Frozen());
  ASSERT_TRUE(DriveUntil([&] { return r.gate->enabled(); }, 5));
  EXPECT_TRUE(lvl.Free());
  EXPECT_TRUE(lvl.driveCam->activeSelf());
  EXPECT_FALSE(r.checkpostCam->activeSelf());
  EXPECT_TRUE(lvl.allControls->activeSelf());

  // The tunnel frames the bus close and low, and restores the road framing on leaving.
  ASSERT_TRUE(DriveUntil([&] { return lvl.follow->chaseDistanceM == 20; }, 15));
  EXPECT_FLOAT_EQ(lvl.follow->chaseHeightM, 0.2f);
  EXPECT_EQ(lvl.eng.store().GetInt(keys::TunnelPlayerEnter), 1);
  ASSERT_TRUE(DriveUntil([&] { return lvl.follow->chaseDistanceM == 16; }, 15));
  EXPECT_FLOAT_EQ(lvl.follow->chaseHeightM, 2);
  EXPECT_EQ(lvl.eng.store().GetInt(keys::TunnelPlayerEnter), 0);

  // Driving through a traffic car costs one chance for the whole contact.
  ASSERT_TRUE(DriveUntil([&] { return lvl.Chances() == 9; }, 15));
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 1);
  Drive(2);
  EXPECT_EQ(lvl.Chances(), 9);

  // The final drop-off: frozen, the passenger gets off after 5 s, the level is complete
  // exactly 2 s after the doors start to close, and the reward is paid 2 s after that.
  ASSERT_TRUE(DriveUntil([&] { return lvl.busBody->isKinematic(); }, 15));
  const double arrived = Now();
  EXPECT_LT(Xz(lvl.bus->transform().position(), {0, 0, 345}), 1e-3f);
  EXPECT_TRUE(lvl.camDrop->activeSelf());
  ASSERT_TRUE(DriveUntil([&] { return r.leaving[0]->activeSelf(); }, 6));
  EXPECT_NEAR(Now() - arrived, 5.0, 1e-6);
  EXPECT_FALSE(lvl.seated->activeSelf());
  ASSERT_TRUE(DriveUntil([&] { return lvl.door->currentState() == "Bus1DoorClose"; }, 6));
  const double closing = Now();
  EXPECT_EQ(lvl.eng.log().Count("DropLastPessenger:True"), 1u);
  ASSERT_TRUE(DriveUntil([&] { return lvl.completePanel->activeSelf(); }, 3));
  EXPECT_NEAR(Now() - closing, 2.0, 1e-6);
  EXPECT_FALSE(r.dropStop->activeSelf());
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_EQ(lvl.eng.store().GetInt(keys::UnlockNight), 1);
  Drive(2);
  EXPECT_EQ(lvl.eng.store().GetInt(keys::TotalCoins), 319);
  EXPECT_EQ(lvl.Chances(), 9);
  EXPECT_FALSE(lvl.failPanel->activeSelf());
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

// ------------------------------------------------------------ contacts through the physics

class BusContacts : public ::testing::Test {
 protected:
  BusLevel lvl;
  void Teleport(Vec3 p) {
    lvl.bus->transform().SetPosition(p);
    lvl.eng.RunFrame();
  }
};

TEST_F(BusContacts, AStopEnteredAgainDoesNothing) {
  GameObject& stop = lvl.Spawn("Stop");
  stop.transform().SetPosition({60, 1, 60});
  Trigger(stop, {6, 4, 2});
  stop.AddComponent<MeshRenderer>();
  lvl.scene->CreateObject("Marker", &stop);
  auto& pick = stop.AddComponent<Pick_Passengers>();
  GameObject& pos = lvl.scene->CreateObject("BusPos");
  pos.transform().SetPosition({60, 0.1f, 70});
  pick.BusPosNew = &pos;
  GameObject& p = lvl.Spawn("Passenger");
  p.transform().SetPosition({-100, 0, -100});
  p.AddComponent<PathWalker>().SetEnabled(false);
  pick.Pessenger.push_back(&p);
  lvl.Activate(p);
  lvl.Activate(stop);

  Teleport({60, 0.1f, 60});
  ASSERT_EQ(pick.RunningSequenceCount("PickPessengers"), 1);
  EXPECT_LT(Distance(lvl.bus->transform().position(), {60, 0.1f, 70}), 1e-3f);
  Teleport({60, 0.1f, 30});
  Teleport({60, 0.1f, 60});
  lvl.eng.RunSeconds(3);
  EXPECT_EQ(lvl.doorSound->playCount(), 1);
  EXPECT_EQ(lvl.Plays("Pessenger_entring"), 1);
}

TEST_F(BusContacts, TheFinishLineDrivenThroughTwiceWinsOnce) {
  GameObject& line = lvl.scene->CreateObject("FinishLine");
  line.transform().SetPosition({-60, 1, 60});
  Trigger(line, {8, 4, 1}, "Finish");
  Teleport({-60, 0.1f, 60});
  lvl.eng.RunFrame();
  Teleport({-60, 0.1f, 40});
  Teleport({-60, 0.1f, 60});
  EXPECT_EQ(lvl.handler->RunningSequenceCount("CheckPointRaceWin"), 1);
  lvl.eng.RunSeconds(6);
  EXPECT_TRUE(lvl.completePanel->activeSelf());
  EXPECT_EQ(lvl.handler->RunningSequenceCount("CheckPointRaceWin"), 0);
}

TEST_F(BusContacts, StayingInATrafficCarCostsOneChanceAndEachNewEntryAnother) {
  GameObject& car = lvl.scene->CreateObject("Car");
  car.transform().SetPosition({60, 1, -60});
  Trigger(car, {2, 2, 4}, "Traffic");
  car.AddComponent<Traffic_car_Collision>();
  Teleport({60, 0.1f, -60});
  lvl.eng.RunSeconds(1);
  EXPECT_EQ(lvl.Chances(), 9);
  Teleport({60, 0.1f, -90});
  Teleport({60, 0.1f, -60});
  EXPECT_EQ(lvl.Chances(), 8);
}

TEST_F(BusContacts, ASecondTouchOfATunnelWithinFiveSecondsIsIgnored) {
  GameObject& mouth = lvl.Spawn("TunnelMouth");
  mouth.transform().SetPosition({-60, 2, -60});
  Trigger(mouth, {8, 5, 1});
  auto& tunnel = mouth.AddComponent<Tunnel_Camera_Set>();
  GameObject& place = lvl.scene->CreateObject("Place");
  tunnel.NewTransformArrow = &place;
  tunnel.DefaultTransformArrow = &place;
  lvl.Activate(mouth);

  Teleport({-60, 0.1f, -60});
  ASSERT_EQ(lvl.follow->chaseDistanceM, 20);
  Teleport({-60, 0.1f, -90});
  lvl.eng.RunSeconds(1);
  Teleport({-60, 0.1f, -60});
  EXPECT_EQ(lvl.follow->chaseDistanceM, 20) << "deaf for 5 s";
  EXPECT_EQ(lvl.eng.store().GetInt(keys::TunnelPlayerEnter), 1);
  Teleport({-60, 0.1f, -90});
  lvl.eng.RunSeconds(5);
  Teleport({-60, 0.1f, -60});
  EXPECT_EQ(lvl.follow->chaseDistanceM, 16);
  EXPECT_EQ(lvl.eng.store().GetInt(keys::TunnelPlayerEnter), 0);
}

}  // namespace
}  // namespace bl::test
