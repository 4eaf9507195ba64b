// Traffic in the bus levels: where its lanes run, that it keeps its distance from the bus and
// from each other, and that a driver who keeps hitting it loses the level at the tenth hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "levels/checkpoints.h"
#include "runtime/asset_dir.h"
#include "scenes/bus_level_builder.h"
#include "scenes/level_data.h"
#include "scenes/level_route.h"
#include "scenes/street_life.h"
#include "scenes/traffic.h"
#include "scenes/traffic_sounds.h"
#include "tests/runtime/physics_test_scene.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

using scenes::TrafficCar;

std::vector<TrafficCar*> LiveCars(Engine& e) {
  std::vector<TrafficCar*> cars;
  e.ForEachObject([&](GameObject& o) {
    if (auto* c = o.GetComponent<TrafficCar>(); c && c->isLive()) cars.push_back(c);
  });
  return cars;
}

TEST(BusTraffic, OncomingCarsDriveOnTheLeftTheOtherWayAndCarsAheadInTheBusLane) {
  // The waterfront's streets are all two-way.
  BusGame g(keys::kBusModeDay, 6);
  Engine& e = g.eng.engine();
  const scenes::LanePath& lane = *e.FindComponent<scenes::LevelRoute>()->lane;
  auto file = scenes::LoadLevelFile(scenes::LevelFilePath(rt::SourceAssetDir(), "bus", "Day", 6));
  ASSERT_TRUE(file.level) << file.error;
  int wantOncoming = 0, wantAhead = 0;
  for (const scenes::TrafficData& t : file.level->traffic)
    for (int k = 0; k < t.count && t.s + t.spacingM * k <= lane.length(); ++k)
      ++(t.lane == scenes::TrafficData::Lane::Ahead ? wantAhead : wantOncoming);
  ASSERT_GT(wantOncoming, 0);
  ASSERT_GT(wantAhead, 0);
  // The cross streets' cars are not the route's.
  std::set<const scenes::TrafficLane*> cross;
  for (const auto& z : e.FindComponent<scenes::StreetLife>()->zones)
    for (const auto& w : z.cross) cross.insert(w.lane.get());
  int oncoming = 0, ahead = 0, onCrossStreets = 0;
  for (TrafficCar* car : LiveCars(e)) {
    if (cross.count(car->lane.get())) {
      ++onCrossStreets;
      continue;
    }
    Vec3 p = car->transform().position();
    float s = lane.Project(p);
    scenes::LanePose at = scenes::PoseAt(lane, s);
    float side = Dot(p - at.position, at.right);
    float heading = Dot(car->transform().forward(), at.forward);
    const bool bend = Dot(lane.DirectionAt(s - 12), lane.DirectionAt(s + 12)) < 0.99f;
    if (car->lane->path.get() == &lane) {
      ++ahead;
      EXPECT_NEAR(side, 0, 0.3f);
      if (!bend) {
        EXPECT_GT(heading, 0.95f);
      }
    } else {
      ++oncoming;
      if (!bend) {
        EXPECT_NEAR(side, -2 * scenes::kLaneOffsetM, 0.5f) << "at s=" << s;
      }
      if (!bend) {
        EXPECT_LT(heading, -0.95f);
      }
    }
    EXPECT_TRUE(car->lane->player);
    EXPECT_EQ(car->lane->player, g.manager().PlayerBus);
    EXPECT_TRUE(car->gameObject().CompareTag("IaCar"));
  }
  // The cross cars that the cross streets had no room for come the other way.
  ASSERT_GT(onCrossStreets, 0);
  EXPECT_EQ(oncoming, wantOncoming + file.level->streets.crossCars - onCrossStreets);
  EXPECT_EQ(ahead, wantAhead);
}

// A lane with one car and a stand-in for the bus.
class LaneTraffic : public ::testing::Test {
 protected:
  LaneTraffic() {
    lane->path =
        std::make_shared<const scenes::LanePath>(scenes::MakeLanePath({{0, 0, 0}, {0, 0, 600}}));
    lane->loop = false;
    GameObject& b = eng.CreateObject("Bus");
    lane->player = &b;
    bus = &b;
  }
  TrafficCar& Car(float s, float kmh, GameObject* parent = nullptr) {
    GameObject& o = eng.CreateObject("Car", parent);
    auto& c = o.AddComponent<TrafficCar>();
    c.lane = lane;
    c.s = s;
    c.cruiseMps = kmh / 3.6f;
    c.speedMps = c.cruiseMps;
    lane->cars.push_back(&c);
    return c;
  }
  TestEngine eng;
  std::shared_ptr<scenes::TrafficLane> lane = std::make_shared<scenes::TrafficLane>();
  Ref<GameObject> bus;
};

TEST_F(LaneTraffic, ACarStopsBehindABusStandingInItsLaneAndGoesOnWhenItLeaves) {
  bus->transform().SetPosition(lane->path->PointAt(200));
  TrafficCar& car = Car(100, 40);
  eng.RunSeconds(20);
  const float gap = 200 - car.s - 6.5f - car.lengthM / 2;  // bumper to bumper, the bus 13 m long
  EXPECT_LT(car.speedMps, 0.05f);
  EXPECT_GE(gap, car.minGapM * 0.5f);
  EXPECT_LE(gap, car.minGapM + 1);
  // The bus pulls out of the lane: the car drives on.
  bus->transform().SetPosition(lane->path->PointAt(200) + Vec3{6, 0, 0});
  eng.RunSeconds(5);
  EXPECT_GT(car.s, 200);
}

TEST_F(LaneTraffic, CarsAddedInAnyOrderAreKeptInOrderAndEachSeesTheOneAheadOfIt) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  lane->loop = true;
  std::vector<TrafficCar*> cars;
  for (int k = 0; k < 40; ++k) cars.push_back(&Car(static_cast<float>((k * 37) % 40) * 14 + 5, 0));
  for (TrafficCar* c : cars) c->cruiseMps = c->speedMps = 0;
  eng.RunFrame();
  ASSERT_EQ(lane->cars.size(), 40u);
  for (size_t i = 0; i < lane->cars.size(); ++i) {
    EXPECT_EQ(lane->cars[i]->laneIndex(), i);
    if (i > 0) {
      EXPECT_LT(lane->cars[i - 1]->s, lane->cars[i]->s);
    }
  }
  // Bumper to bumper to the next car; the last one sees the first, round the loop.
  const float len = lane->path->length();
  for (size_t i = 0; i < lane->cars.size(); ++i) {
    TrafficCar& c = *lane->cars[i];
    const TrafficCar& next = *lane->cars[(i + 1) % lane->cars.size()];
    float d = next.s - c.s;
    if (d < 0) d += len;
    EXPECT_NEAR(c.GapAhead(), d - (c.lengthM + next.lengthM) / 2, 1e-3) << i;
  }
}

TEST_F(LaneTraffic, ACarAheadThatIsSwitchedOffIsNotWaitedForUntilItIsBack) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  TrafficCar& rear = Car(100, 0);
  TrafficCar& front = Car(130, 0);
  eng.RunFrame();
  const float gap = 30 - (rear.lengthM + front.lengthM) / 2;
  EXPECT_NEAR(rear.GapAhead(), gap, 1e-3f);
  front.gameObject().SetActive(false);
  eng.RunFrame();
  EXPECT_GT(rear.GapAhead(), 1000);
  front.gameObject().SetActive(true);
  eng.RunFrame();
  EXPECT_NEAR(rear.GapAhead(), gap, 1e-3f);
}

TEST_F(LaneTraffic, AMovingCarFacesAlongItsLaneRoundCornersAndUnderAParentThatTurns) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  lane->path = std::make_shared<const scenes::LanePath>(
      scenes::MakeLanePath({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, -50}}));
  GameObject& group = eng.CreateObject("Group");
  TrafficCar& car = Car(10, 40, &group);
  auto onLane = [&](const char* when) {
    const Transform& t = car.transform();
    const Quat want = Quat::LookRotation(lane->path->DirectionAt(car.s));
    EXPECT_GT(std::fabs(QuatDot(t.rotation(), want)), 0.99999f) << when << " at " << car.s;
    EXPECT_LT(Distance(t.position(), lane->path->PointAt(car.s)), 1e-3f) << when << " at " << car.s;
  };
  for (int i = 0; i < 60 * 26; ++i) {  // round both corners
    if (i == 60 * 4) {
      group.transform().SetRotation(Quat::AngleAxis(30, Vec3::Up()));
      group.transform().SetPosition({4, 0, -2});
    }
    eng.RunFrame();
    onLane(i < 60 * 4 ? "before the group turned" : "after");
    if (HasFailure()) break;
  }
  EXPECT_GT(car.s, 250);
}

// Bit for bit: a car that keeps to one stretch of its lane is moved by the lane's own sums.
bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(LaneTraffic, ACarStandsExactlyWhereItsLaneSaysEvenAfterTheLaneIsSwapped) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  auto winding = [](Vec3 o) {
    return std::make_shared<const scenes::LanePath>(scenes::MakeLanePath(
        {o, o + Vec3{0, 0, 80}, o + Vec3{60, 0, 80}, o + Vec3{60, 0, 300}}, 3.5f, 16, 7.3f));
  };
  lane->path = winding({});
  GameObject& group = eng.CreateObject("Group");
  group.transform().SetPosition({3.25f, 0.5f, -1.75f});
  TrafficCar& car = Car(0.4f, 35, &group);
  GameObject& ref = eng.CreateObject("Reference", &group);
  int frames = 0, swapped = -1;
  while (car.s < lane->path->length() - 1 && frames < 60 * 60) {
    if (frames == 60 * 5) {
      // Another lane, cut the same way a little aside: only its points differ.
      lane->path = winding({0.75f, 0, 0.5f});
      swapped = frames;
    }
    eng.RunFrame();
    ++frames;
    ref.transform().SetPosition(lane->path->PointAt(car.s));
    ASSERT_TRUE(SameBits(car.transform().localPosition(), ref.transform().localPosition()))
        << "frame " << frames << " at " << car.s;
  }
  EXPECT_GT(swapped, 0);
  EXPECT_GT(car.s, lane->path->length() - 1);
}

TEST_F(LaneTraffic, ACarsEngineLoopPlaysOnAndStartsAgainWhenStoppedOrSwitchedBackOn) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  TrafficCar& car = Car(100, 30);
  scenes::AddTrafficSounds(car);
  TrafficCar& late = Car(200, 30);  // its source off from the start
  scenes::AddTrafficSounds(late);
  AudioSource& src = *car.gameObject().GetComponent<AudioSource>();
  AudioSource& off = *late.gameObject().GetComponent<AudioSource>();
  off.SetEnabled(false);
  eng.RunFrames(120);
  EXPECT_TRUE(src.isPlaying());
  EXPECT_EQ(src.playCount(), 1);  // started once, not again every frame
  EXPECT_FALSE(off.isPlaying());
  src.Stop();
  eng.RunFrame();
  EXPECT_TRUE(src.isPlaying());
  EXPECT_EQ(src.playCount(), 2);
  src.SetEnabled(false);
  eng.RunFrames(10);
  EXPECT_FALSE(src.isPlaying());
  src.SetEnabled(true);
  off.SetEnabled(true);
  eng.RunFrame();
  EXPECT_TRUE(src.isPlaying());
  EXPECT_EQ(src.playCount(), 3);
  EXPECT_TRUE(off.isPlaying());
  EXPECT_EQ(off.playCount(), 1);
}

TEST_F(LaneTraffic, ACarKeptWaitingByTheBusHonksAndItsEngineLoopPlaysOn) {
  bus->transform().SetPosition(lane->path->PointAt(130));
  TrafficCar& car = Car(100, 30);
  auto& sounds = scenes::AddTrafficSounds(car);
  AudioSource& src = *car.gameObject().GetComponent<AudioSource>();
  eng.RunSeconds(12);
  EXPECT_LT(car.speedMps, 0.05f);
  EXPECT_GE(sounds.honks(), 1);
  EXPECT_EQ(src.oneShotCount(), sounds.honks());
  EXPECT_EQ(src.lastOneShot().name, "car_horn");
  EXPECT_EQ(src.playCount(), 1);
  src.Stop();  // after a honk, as before it
  eng.RunFrame();
  EXPECT_TRUE(src.isPlaying());
  EXPECT_EQ(src.playCount(), 2);
}

TEST_F(LaneTraffic, AFasterCarFollowsASlowerOneWithoutRunningIntoIt) {
  bus->transform().SetPosition({500, 0, 0});  // out of the lane
  TrafficCar& slow = Car(60, 15);
  TrafficCar& fast = Car(10, 45);
  float closest = 1e9f;
  for (int i = 0; i < 60 * 30; ++i) {
    eng.RunFrame();
    closest = std::min(closest, slow.s - fast.s - (slow.lengthM + fast.lengthM) / 2);
  }
  EXPECT_GT(closest, fast.minGapM * 0.5f);
  EXPECT_NEAR(fast.speedMps, slow.speedMps, 0.2f);
}

// A hit volume is for contacts with the bus: over bare ground, moving or parked, every kind of
// car touches nothing with it (one down to the ground would be an overlap confirmed every step).
TEST(BusTraffic, OverBareGroundNoCarsHitVolumeTouchesAnything) {
  TestEngine eng;
  MakeGround(eng);
  auto lane = std::make_shared<scenes::TrafficLane>();
  lane->path =
      std::make_shared<const scenes::LanePath>(scenes::MakeLanePath({{0, 0, 0}, {0, 0, 900}}));
  GameObject& group = eng.CreateObject("Traffic");
  for (int n = 0; n < scenes::kTrafficKinds; ++n) {
    scenes::AddTrafficCar(eng.testScene(), group, n, lane, 20.0f * n, 30, MaterialRef{}, "Car");
    scenes::AddParkedCar(eng.testScene(), group, n, {6, 0, 20.0f * n}, Quat{}, MaterialRef{},
                         "Car");
  }
  eng.RunSeconds(3);
  EXPECT_GT(LiveCars(eng.engine()).front()->s, 20);
  EXPECT_EQ(World(eng).overlapCount(), 0u);
}

TEST(BusTraffic, ARunThatKeepsHittingTrafficEndsWithTheFailurePanelAtTheTenthHit) {
  BusGame g(keys::kBusModeNight, 0);
  Engine& e = g.eng.engine();
  Game_Managar& gm = g.manager();
  AudioSource& hitSound = *e.Find("Bus_Collision")->GetComponent<AudioSource>();
  Transform& bus = gm.PlayerBus->transform();
  const scenes::LanePath& lane = *e.FindComponent<scenes::LevelRoute>()->lane;
  int backing = 0, hits = 0;
  float s = -1;
  while (g.eng.time().time() < 300 && !g.FailShown()) {
    // Drive up the route on the wrong side, into the oncoming cars; back off after each hit and
    // go again.
    VehicleControls c;
    s = lane.Project(bus.position(), s, 40);
    if (backing > 0) {
      --backing;
      c.reverse = true;
      c.throttle = 0.8f;
    } else {
      Vec3 aim = scenes::PoseAt(lane, s + 14).Local({-2 * scenes::kLaneOffsetM, 0, 0});
      Vec3 to = aim - bus.position();
      to.y = 0;
      c.steering = std::clamp(Cross(bus.forward(), to.Normalized()).y * 3, -1.0f, 1.0f);
      c.throttle = 0.5f;
    }
    e.vehicles().overrideControls = c;
    g.eng.RunFrame();
    if (hitSound.playCount() != hits) {
      hits = hitSound.playCount();
      backing = 90;
      if (hits < 10) {
        EXPECT_FALSE(g.FailShown()) << hits;
        EXPECT_EQ(gm.ChanceText->text, std::to_string(10 - hits));
      }
    }
  }
  ASSERT_TRUE(g.FailShown());
  EXPECT_EQ(hits, 10);
  EXPECT_EQ(gm.chances(), 1);
  EXPECT_EQ(gm.ChanceText->text, "1");
  EXPECT_TRUE(gm.CollisionRedFade->activeSelf());
  EXPECT_FALSE(gm.UIAllControls->activeSelf());
  EXPECT_FALSE(g.CompleteShown());
  EXPECT_EQ(gm.failCause(), FailCause::Hits);
  EXPECT_EQ(gm.LevelFailPenal->FindChild("Hint")->GetComponent<UiText>()->text,
            "Out of chances: keep clear of the traffic");
}

}  // namespace
}  // namespace bl::test
