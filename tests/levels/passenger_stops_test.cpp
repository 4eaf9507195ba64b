// Pick-up and drop-off stops, and the passengers that walk to and from the bus.
#include "levels/passenger_stops.h"

#include <gtest/gtest.h>

#include "tests/levels/bus_level_fixture.h"

namespace bl::test {
namespace {

// Turns seconds into frame counts, so that a delay can be checked on the frame before it ends and
// on the frame where it ends.
constexpr int kFramesPerSecond = 60;

// Builds stops and passengers inside a fresh level. Tests set a stop off by handing a collider to
// OnTriggerEntered, then run frames to let the sequences advance. Builders fill in every field
// before activating an object, an order new tests should keep.
class PassengerStops : public ::testing::Test {
 protected:
  BusLevel lvl;
  Ref<PathObject> pickPath, dropPath;

  // Both paths exist before a stop is built. Nothing here hands a path to a passenger, so the
  // passengers' own scripts have to come up with the right one.
  PassengerStops() {
    pickPath = &MakePath("BusPathPick", {{5, 0, 20}, {2, 0, 20}});
    dropPath = &MakePath("BusPathDrop", {{2, 0, 50}, {6, 0, 52}});
  }

  PathObject& MakePath(const char* name, std::vector<Vec3> points) {
    auto& path = lvl.scene->CreateObject(name).AddComponent<PathObject>();
    path.points = std::move(points);
    return path;
  }

  // Returns the passenger without activating it. PickStop activates its passengers at once, while
  // DropStop leaves that to the stop under test.
  GameObject& Passenger(const std::string& name) {
    GameObject& p = lvl.Spawn(name);
    p.transform().SetPosition({-200, -50, -200});
    auto& walker = p.AddComponent<PathWalker>();
    // The walker starts switched off, so a walker found enabled later was started by the stop.
    walker.SetEnabled(false);
    // The animator sits on a child, so it has to be looked up with GetComponentInChildren, as
    // Figure does.
    GameObject& figure = lvl.scene->CreateObject("Figure", &p);
    auto& anim = figure.AddComponent<Animator>();
    anim.AddState("Walk", 1, true);
    anim.AddState("Idle", 1, true);
    return p;
  }

  // A stop object with its trigger, marking and first-child marker.
  template <class StopT>
  StopT& Stop(const std::string& name, Vec3 busPos, float busYawDeg) {
    // Leaves activation to the caller, which still has to fill in the passengers and flags.
    GameObject& s = lvl.Spawn(name);
    s.transform().SetPosition({200, -50, 200});  // away from the bus: the tests enter it by hand
    s.AddComponent<BoxCollider>().isTrigger = true;
    s.AddComponent<MeshRenderer>();
    // Must stay the first child, because Armed looks at child(0).
    lvl.scene->CreateObject("Marker", &s);
    // A separate object and not a child of the stop, so the place where the bus is put doesn't
    // depend on the stop's own far-away position.
    GameObject& pos = lvl.scene->CreateObject(name + "BusPos");
    pos.transform().SetPosition(busPos);
    pos.transform().SetRotation(Quat::Euler(0, busYawDeg, 0));
    auto& stop = s.AddComponent<StopT>();
    stop.BusPosNew = &pos;
    return stop;
  }

  // Passengers get their PickScript before they are activated, and the stop is activated last,
  // when its list is complete. Zero passengers gives a stop with an empty list.
  Pick_Passengers& PickStop(int passengers) {
    auto& stop = Stop<Pick_Passengers>("PickStop", {3, 0.6f, 20}, 90);
    for (int i = 0; i < passengers; ++i) {
      GameObject& p = Passenger("Boarding" + std::to_string(i));
      p.AddComponent<GetBusPathPick>().PickScript = &stop;
      stop.Pessenger.push_back(&p);
      lvl.Activate(p);
    }
    lvl.Activate(stop.gameObject());
    return stop;
  }

  // The two flags go to different objects although both fields are called IsDropPoint. hideSeated
  // goes to the stop and decides whether the seated figures vanish; finalStop goes to each
  // passenger and decides whether the level is completed.
  Drop_Passenger& DropStop(int passengers, bool hideSeated, bool finalStop) {
    auto& stop = Stop<Drop_Passenger>("DropStop", {3, 0.6f, 50}, -90);
    stop.IsDropPoint = hideSeated;
    for (int i = 0; i < passengers; ++i) {
      GameObject& p = Passenger("Leaving" + std::to_string(i));
      auto& leave = p.AddComponent<SetDropPath>();
      leave.DropScript = &stop;
      leave.IsDropPoint = finalStop;
      stop.Pessenger.push_back(&p);
    }
    lvl.Activate(stop.gameObject());
    return stop;
  }

  static Animator& Figure(GameObject& p) { return *p.GetComponentInChildren<Animator>(); }
  static PathWalker& Walker(GameObject& p) { return *p.GetComponent<PathWalker>(); }
  // True only while the trigger, the marking and the marker are all on; switching off any one of
  // them makes it false.
  static bool Armed(GameObject& stop) {
    return stop.GetComponent<BoxCollider>()->enabled() &&
           stop.GetComponent<MeshRenderer>()->enabled() && stop.child(0)->activeSelf();
  }
};

// ---------------------------------------------------------------------------- pick-up stop

TEST_F(PassengerStops, BoardingPassengersAreGivenTheBoardingPathAtSetUp) {
  Pick_Passengers& stop = PickStop(2);
  for (const auto& p : stop.Pessenger) {
    EXPECT_EQ(Walker(*p).path().get(), pickPath.get());
    EXPECT_FALSE(Walker(*p).enabled()) << "they wait for the bus";
  }
}

TEST_F(PassengerStops, TheBusEnteringAPickUpStopIsPlacedDetachedAndFrozenWhilePassengersWalk) {
  Pick_Passengers& stop = PickStop(3);
  // Gives the bus a parent shifted by 100 along x. If the stop wrote its target as a local
  // position with the parent still attached, the bus would end up at x = 103 instead of 3.
  GameObject& road = lvl.scene->CreateObject("Road");
  road.transform().SetPosition({100, 0, 0});
  lvl.bus->SetParent(&road);

  stop.OnTriggerEntered(*lvl.busCollider);

  GameObject& bus = *lvl.bus;
  EXPECT_EQ(bus.parent(), nullptr);
  EXPECT_LT(Distance(bus.transform().position(), {3, 0.6f, 20}), 1e-4f);
  // A yaw of 90 degrees turns the forward direction from +z to +x.
  EXPECT_LT(Distance(bus.transform().forward(), {1, 0, 0}), 1e-4f);
  for (const auto& p : stop.Pessenger) {
    EXPECT_TRUE(Walker(*p).enabled());
    EXPECT_EQ(Figure(*p).currentState(), "Walk");
  }
  EXPECT_TRUE(lvl.Sound("Footsteps").enabled());
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(lvl.camPick->activeSelf());
  EXPECT_FALSE(lvl.allControls->activeSelf());
  // The stop disarms itself on entry, so it can't be set off again while passengers are walking.
  EXPECT_FALSE(Armed(stop.gameObject()));
}

TEST_F(PassengerStops, ThreePassengersStartOneBusSequenceAndOneBoardingSound) {
  Pick_Passengers& stop = PickStop(3);
  stop.OnTriggerEntered(*lvl.busCollider);
  // The bus sequence belongs to the stop as a whole and must not be started once per passenger.
  // The door sound and the boarding sound below would be repeated otherwise.
  EXPECT_EQ(stop.RunningSequenceCount("PickPessengers"), 1);
  EXPECT_EQ(lvl.doorSound->playCount(), 1);
  // The boarding sound comes two seconds in, so three seconds would also show a late duplicate.
  lvl.eng.RunSeconds(3);
  EXPECT_EQ(lvl.Plays("Pessenger_entring"), 1);
}

TEST_F(PassengerStops, OnlyTheBusStartsAStop) {
  Pick_Passengers& stop = PickStop(1);
  stop.OnTriggerEntered(lvl.Volume("TrafficCar", "Traffic"));
  // A passenger's own trigger volume may touch the stop as well and must be ignored just like
  // traffic.
  auto& body = stop.Pessenger[0]->AddComponent<BoxCollider>();
  body.isTrigger = true;
  stop.OnTriggerEntered(body);
  EXPECT_TRUE(Armed(stop.gameObject()));
  EXPECT_TRUE(lvl.Free());
  EXPECT_FALSE(Walker(*stop.Pessenger[0]).enabled());
}

TEST_F(PassengerStops, APickUpStopWithoutPassengersIgnoresTheBus) {
  Pick_Passengers& stop = PickStop(0);
  Vec3 before = lvl.bus->transform().position();
  stop.OnTriggerEntered(*lvl.busCollider);
  lvl.eng.RunFrame();
  EXPECT_TRUE(Armed(stop.gameObject()));
  Vec3 after = lvl.bus->transform().position();
  // Height is left out because the bus is free and the physics may settle it during the frame. Had
  // the bus been placed, it would stand at x = 3, z = 20.
  EXPECT_LT(Distance({after.x, 0, after.z}, {before.x, 0, before.z}), 0.01f) << "not placed";
  EXPECT_TRUE(lvl.Free());
  EXPECT_FALSE(lvl.Sound("Footsteps").enabled());
}

TEST_F(PassengerStops, TheFirstPassengerAtTheDoorEndsBoardingForAllOfThem) {
  Pick_Passengers& stop = PickStop(3);
  stop.OnTriggerEntered(*lvl.busCollider);
  // Lets the two-second hold sequence finish before boarding ends.
  lvl.eng.RunSeconds(3);
  // Keeps its own copy of the references, so valid() can be asked about each passenger whatever
  // becomes of the stop's list.
  std::vector<Ref<GameObject>> passengers = stop.Pessenger;
  auto& doorVolume = lvl.Volume("DoorVolume", std::string(stop_names::LastPassengerDetect));

  // The passenger in the middle arrives, which shows that neither the first nor the last in the
  // list is special.
  passengers[1]->GetComponent<GetBusPathPick>()->OnTriggerEntered(doorVolume);
  for (const auto& p : passengers) EXPECT_EQ(Figure(*p).currentState(), "Idle");
  EXPECT_FALSE(lvl.Sound("Footsteps").enabled());
  EXPECT_TRUE(lvl.seated->activeSelf());
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorClose");

  // Removal takes effect with the next frame, which is why the figures could still be read as Idle
  // just after the call.
  lvl.eng.RunFrame();
  for (const auto& p : passengers) EXPECT_FALSE(p.valid()) << "removed, walking or not";

  // One frame has already run, so 118 more make 119 and the bus is still held. The next one is
  // frame 120, two seconds after the doors closed.
  lvl.eng.RunFrames(2 * kFramesPerSecond - 2);
  EXPECT_TRUE(lvl.Frozen());
  lvl.eng.RunFrame();
  EXPECT_TRUE(lvl.Free());
  EXPECT_TRUE(lvl.driveCam->activeSelf());
  EXPECT_FALSE(lvl.camPick->activeSelf());
  EXPECT_TRUE(lvl.allControls->activeSelf());
  EXPECT_FALSE(stop.gameObject().activeSelf());
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

TEST_F(PassengerStops, AnyOtherVolumeDoesNotEndBoarding) {
  Pick_Passengers& stop = PickStop(1);
  stop.OnTriggerEntered(*lvl.busCollider);
  Ref<GameObject> p = stop.Pessenger[0];
  p->GetComponent<GetBusPathPick>()->OnTriggerEntered(lvl.Volume("Kerb", "Untagged"));
  // Not even the bus's own collider counts as the door; only the volume with the matching tag ends
  // boarding.
  p->GetComponent<GetBusPathPick>()->OnTriggerEntered(*lvl.busCollider);
  lvl.eng.RunSeconds(3);
  EXPECT_TRUE(p.valid());
  EXPECT_TRUE(lvl.Frozen());
}

// --------------------------------------------------------------------------- drop-off stop

TEST_F(PassengerStops, ADropOffHoldsTheBusAndLetsThePassengersOutFiveSecondsLater) {
  // Seats the figures first, so that hiding them can be observed.
  lvl.seated->SetActive(true);
  Drop_Passenger& stop = DropStop(2, /*hideSeated=*/true, /*finalStop=*/true);
  stop.OnTriggerEntered(*lvl.busCollider);

  EXPECT_LT(Distance(lvl.bus->transform().position(), {3, 0.6f, 50}), 1e-4f);
  EXPECT_FALSE(Armed(stop.gameObject()));
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(lvl.camDrop->activeSelf());
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorOpen");

  lvl.eng.RunFrames(2 * kFramesPerSecond);
  EXPECT_EQ(lvl.Plays("Dropping_Pessengers"), 1);
  // 120 frames plus these 179 make 299, one short of five seconds. The passengers come out on
  // frame 300.
  lvl.eng.RunFrames(3 * kFramesPerSecond - 1);
  for (const auto& p : stop.Pessenger) EXPECT_FALSE(p->activeSelf());
  EXPECT_TRUE(lvl.seated->activeSelf());
  EXPECT_FALSE(lvl.Sound("Footsteps").enabled());

  lvl.eng.RunFrame();
  for (const auto& p : stop.Pessenger) {
    EXPECT_TRUE(p->activeSelf());
    EXPECT_TRUE(Walker(*p).enabled());
    EXPECT_EQ(Walker(*p).path().get(), dropPath.get());
    EXPECT_EQ(Figure(*p).currentState(), "Walk");
  }
  EXPECT_FALSE(lvl.seated->activeSelf());
  EXPECT_TRUE(lvl.Sound("Footsteps").enabled());
}

TEST_F(PassengerStops, AnIntermediateDropOffKeepsTheSeatedFigures) {
  lvl.seated->SetActive(true);
  Drop_Passenger& stop = DropStop(1, /*hideSeated=*/false, /*finalStop=*/false);
  stop.OnTriggerEntered(*lvl.busCollider);
  // Six seconds is past the five-second exit, so the seated figures had their chance to be hidden
  // and stayed.
  lvl.eng.RunSeconds(6);
  EXPECT_TRUE(stop.Pessenger[0]->activeSelf());
  EXPECT_TRUE(lvl.seated->activeSelf());
}

struct LeaveCase {
  const char* name;
  bool finalStop;
};

class PassengersLeaving : public PassengerStops, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PassengersLeaving, ReachingTheEndVolumeEndsTheDropOffTwoSecondsLater) {
  const bool finalStop = GetParam().finalStop;
  Drop_Passenger& stop = DropStop(2, true, finalStop);
  stop.OnTriggerEntered(*lvl.busCollider);
  // Runs past the five-second exit, so the passengers are out and walking when the first reaches
  // the end volume.
  lvl.eng.RunSeconds(6);
  std::vector<Ref<GameObject>> passengers = stop.Pessenger;
  auto& end = lvl.Volume("DropEnd", std::string(stop_names::DropLastPessenger));

  passengers[0]->GetComponent<SetDropPath>()->OnTriggerEntered(end);
  EXPECT_EQ(lvl.eng.log().Count("DropLastPessenger:True"), 1u);
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorClose");
  // After a final stop the footsteps go on until the two seconds are over.
  EXPECT_EQ(lvl.Sound("Footsteps").enabled(), finalStop) << "an intermediate stop ends them now";
  lvl.eng.RunFrame();
  for (const auto& p : passengers) EXPECT_FALSE(p.valid());

  lvl.eng.RunFrames(2 * kFramesPerSecond - 2);
  EXPECT_FALSE(lvl.completePanel->activeSelf());
  EXPECT_TRUE(lvl.Frozen());
  // The stop has to stay active until the end, since the closing sequence runs on its component
  // and would end with it.
  EXPECT_TRUE(stop.gameObject().activeSelf());

  lvl.eng.RunFrame();
  EXPECT_FALSE(stop.gameObject().activeSelf());
  EXPECT_FALSE(lvl.Sound("Footsteps").enabled());
  // A final stop completes the level and keeps the bus held. An intermediate one gives the bus
  // back, returns to the driving camera and announces the next job.
  if (finalStop) {
    EXPECT_TRUE(lvl.completePanel->activeSelf());
    EXPECT_TRUE(lvl.Frozen());
    EXPECT_EQ(lvl.Plays("GoForNextJob"), 0);
  } else {
    EXPECT_FALSE(lvl.completePanel->activeSelf());
    EXPECT_TRUE(lvl.Free());
    EXPECT_TRUE(lvl.driveCam->activeSelf());
    EXPECT_FALSE(lvl.camDrop->activeSelf());
    EXPECT_EQ(lvl.Plays("GoForNextJob"), 1);
  }
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FinalAndIntermediate, PassengersLeaving,
                         ::testing::Values(LeaveCase{"Final", true},
                                           LeaveCase{"Intermediate", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bl::test
