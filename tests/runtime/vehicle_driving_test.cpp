// The bus and the other presets driven through their controls only, on Bullet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

class BusDriving : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeGround(eng);
    bus = &MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    eng.RunFrames(30);  // settle on the springs
  }
  GameObject& busObject() { return bus->gameObject(); }

  // Accelerates straight ahead until `kmh`, within a time limit.
  void ReachSpeed(float kmh) {
    Drive(eng, 1);
    for (int i = 0; i < 60 * 30 && bus->speedKmh() < kmh; ++i) eng.RunFrame();
    ASSERT_GE(bus->speedKmh(), kmh);
  }

  TestEngine eng;
  VehicleController* bus = nullptr;
};

TEST_F(BusDriving, SettlesOnItsWheelsWithTheOriginOnTheRoad) {
  EXPECT_NEAR(busObject().transform().position().y, 0, 0.05f);
  EXPECT_NEAR(bus->speedKmh(), 0, 0.1f);
  EXPECT_GT(Uprightness(busObject()), 0.999f);
}

TEST_F(BusDriving, FullThrottleOnAFlatRoadReachesBetween40And90KmhWithin10Seconds) {
  Drive(eng, 1);
  float fastest = 0;
  for (int i = 0; i < 600; ++i) {
    eng.RunFrame();
    fastest = std::max(fastest, bus->speedKmh());
  }
  EXPECT_GE(bus->speedKmh(), 40);
  EXPECT_LE(fastest, 90);
  // Driven straight: it stays on its line.
  EXPECT_NEAR(busObject().transform().position().x, 0, 0.5f);
  EXPECT_GT(busObject().transform().position().z, 50);
}

TEST_F(BusDriving, TopSpeedIsHeldAtTheTuningsLimit) {
  Drive(eng, 1);
  eng.RunSeconds(30);
  EXPECT_NEAR(bus->speedKmh(), bus->tuning.topSpeedKmh, 3);
}

TEST_F(BusDriving, BothPedalsHeldEveryFrameBringItFrom40KmhToAStandWithin3Seconds) {
  ReachSpeed(40);
  GameObject& hud = eng.CreateObject("Pedals");
  auto& brake = eng.CreateObject("Brake", &hud).AddComponent<PedalButton>();
  brake.kind = PedalKind::Brake;
  auto& reverse = eng.CreateObject("Reverse", &hud).AddComponent<PedalButton>();
  reverse.kind = PedalKind::Reverse;
  // Like the finish sequence: the game sets both held flags in every frame's update.
  auto& holder = hud.AddComponent<RecordingComponent>();
  holder.onUpdate = [&] {
    brake.SetHeld();
    reverse.SetHeld();
  };
  eng.engine().vehicles().overrideControls.reset();
  int frames = 0;
  while (std::fabs(bus->speedKmh()) > 0.5f && frames < 600) {
    eng.RunFrame();
    ++frames;
  }
  EXPECT_LE(frames, 180) << "took " << frames / 60.0 << " s";
  // And it stays at a stand (it does not back away on the reverse pedal).
  eng.RunSeconds(2);
  EXPECT_LT(std::fabs(bus->speedKmh()), 0.5f);
}

// Pure pursuit on a quarter circle: the test drives through the vehicle's inputs only.
TEST_F(BusDriving, SteersThroughA90DegreeBendOfRadius25MWithoutRollingOver) {
  const float r = 25;
  const Vec3 centre{r, 0, 40};  // the bend starts at (0, 0, 40) heading +z and turns right
  auto pathPoint = [&](float s) -> Vec3 {
    if (s <= 40) return {0, 0, s};
    float a = std::min((s - 40) / r, kPi / 2);
    Vec3 p{centre.x - r * std::cos(a), 0, centre.z + r * std::sin(a)};
    if (s - 40 > r * kPi / 2) p.x += s - 40 - r * kPi / 2;
    return p;
  };
  auto offPath = [&](Vec3 p) {
    if (p.z <= 40) return std::fabs(p.x);
    if (p.x >= r) return std::fabs(p.z - (centre.z + r));
    return std::fabs(Distance({p.x, 0, p.z}, centre) - r);
  };
  float s = 0, worstOff = 0, leastUp = 1, fastest = 0;
  const float wheelbase = bus->tuning.wheelbaseM;
  for (int i = 0; i < 60 * 30; ++i) {
    Transform& t = busObject().transform();
    Vec3 pos = t.position();
    Vec3 fwd = t.forward();
    fwd.y = 0;
    fwd = fwd.Normalized();
    while (Distance(pathPoint(s), {pos.x, 0, pos.z}) < 9) s += 0.25f;
    Vec3 to = pathPoint(s) - Vec3{pos.x, 0, pos.z};
    float ld = to.Magnitude();
    float sinA = Cross(fwd, to / ld).y;
    float steerDeg = std::atan2(2 * wheelbase * sinA, ld) * kRadToDeg;
    float speed = bus->speedKmh();
    Drive(eng, speed < 30 ? 0.6f : 0.0f, std::clamp(steerDeg / bus->tuning.maxSteerDeg, -1.f, 1.f));
    eng.RunFrame();
    worstOff = std::max(worstOff, offPath(busObject().transform().position()));
    leastUp = std::min(leastUp, Uprightness(busObject()));
    fastest = std::max(fastest, speed);
    if (busObject().transform().position().x > r + 20) break;
  }
  EXPECT_GT(busObject().transform().position().x, r + 20) << "did not get round the bend";
  EXPECT_NEAR(HeadingDeg(busObject()), 90, 8);
  EXPECT_LT(worstOff, 2.5f);
  EXPECT_GT(leastUp, 0.95f);
  EXPECT_GT(fastest, 25);
}

TEST_F(BusDriving, FullSteerAtTopSpeedDoesNotRollItOver) {
  Drive(eng, 1);
  eng.RunSeconds(35);
  ASSERT_GT(bus->speedKmh(), bus->tuning.topSpeedKmh - 5);
  float leastUp = 1;
  float turned = 0, lastHeading = HeadingDeg(busObject());
  for (int i = 0; i < 60 * 8; ++i) {
    Drive(eng, 1, 1);
    eng.RunFrame();
    leastUp = std::min(leastUp, Uprightness(busObject()));
    float h = HeadingDeg(busObject());
    float d = h - lastHeading;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    turned += d;
    lastHeading = h;
  }
  EXPECT_GT(leastUp, 0.9f);
  EXPECT_GT(turned, 90) << "it should still turn (to the right)";
}

TEST_F(BusDriving, PositiveSteeringTurnsTowardsTheRight) {
  Drive(eng, 0.5f, 1);
  eng.RunSeconds(6);
  EXPECT_GT(busObject().transform().position().x, 3);
  EXPECT_GT(HeadingDeg(busObject()), 20);
  EXPECT_GT(bus->steerAngleDeg(), 5);
}

TEST_F(BusDriving, ReverseDrivesBackwardsNoFasterThanTheReverseLimit) {
  Drive(eng, 1, 0, 0, true);
  eng.RunSeconds(15);
  EXPECT_LT(bus->speedKmh(), -5);
  EXPECT_GE(bus->speedKmh(), -bus->tuning.reverseTopSpeedKmh - 2);
  EXPECT_LT(busObject().transform().position().z, -5);
}

TEST_F(BusDriving, AStoppedEngineGivesNoDriveUntilRestarted) {
  bus->StopEngine();
  Drive(eng, 1);
  eng.RunSeconds(3);
  EXPECT_NEAR(bus->speedKmh(), 0, 0.5f);
  bus->StartEngine();
  eng.RunSeconds(3);
  EXPECT_GT(bus->speedKmh(), 10);
}

TEST_F(BusDriving, WheelsSpinWithTheDistanceRolled) {
  Drive(eng, 1);
  eng.RunSeconds(3);
  float before = bus->wheelSpinDeg(0);
  eng.RunFrame();
  float rolled = bus->forwardSpeedMps() / 60;
  float expected = rolled / bus->tuning.wheelRadiusM * kRadToDeg;
  float got = std::fmod(bus->wheelSpinDeg(0) - before + 720, 360.0f);
  EXPECT_NEAR(got, expected, 1.5f);
  EXPECT_EQ(bus->wheelSpinDeg(7), 0);
  EXPECT_TRUE(eng.LogHas("no wheel 7"));
}

TEST_F(BusDriving, KinematicAndFrozenItNeitherMovesWhenPushedNorWhenDriven) {
  RigidBody& body = *busObject().GetComponent<RigidBody>();
  body.SetKinematic(true);
  body.SetFreezeRotation(true);
  const Vec3 held = busObject().transform().position();
  const Quat heldRot = busObject().transform().rotation();
  Drive(eng, 1, 1);
  for (int i = 0; i < 180; ++i) {
    body.AddForce({2e6f, 0, 2e6f});
    eng.RunFrame();
  }
  EXPECT_EQ(busObject().transform().position(), held);
  EXPECT_EQ(busObject().transform().rotation(), heldRot);
  EXPECT_EQ(bus->speedKmh(), 0);
  // A car driving into it does not shift it either.
  auto& car = MakeVehicle(eng, "Car", VehicleTuning::Car(), {0, 0, 20}, 180, false);
  car.controls.throttle = 1;
  eng.RunSeconds(5);
  EXPECT_EQ(busObject().transform().position(), held);

  // Freed again, it resumes from rest and drives.
  body.SetFreezeRotation(false);
  body.SetKinematic(false);
  EXPECT_EQ(body.velocity(), Vec3{});
  Drive(eng, 1, 0);
  car.gameObject().SetActive(false);
  eng.RunSeconds(4);
  EXPECT_GT(bus->speedKmh(), 10);
}

TEST_F(BusDriving, SwitchedOffAndOnAgainItDrivesOnFromWhereItStood) {
  Drive(eng, 1);
  eng.RunSeconds(3);
  busObject().SetActive(false);
  const Vec3 parked = busObject().transform().position();
  eng.RunSeconds(1);
  busObject().SetActive(true);
  eng.RunFrame();
  EXPECT_LT(Distance(busObject().transform().position(), parked), 0.05f);
  eng.RunSeconds(3);
  EXPECT_GT(bus->speedKmh(), 10);
  EXPECT_GT(busObject().transform().position().z, parked.z + 5);
  EXPECT_EQ(World(eng).bodyCount(), 1u);
}

TEST(VehicleDeterminism, TwoIdenticalRunsEndInExactlyTheSamePlace) {
  auto run = [] {
    TestEngine eng;
    MakeGround(eng);
    MakeBox(eng, "Crate", {3, 0.5f, 25}, {1, 1, 1}, false, 200);
    auto& bus = MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    for (int i = 0; i < 600; ++i) {
      Drive(eng, 0.8f, std::sin(i * 0.01f) * 0.6f);
      eng.RunFrame();
    }
    return std::pair(bus.transform().position(), bus.transform().rotation());
  };
  auto a = run(), b = run();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

// The two runs' buses stand in the same place to the bit.
void ExpectSamePose(const VehicleController& got, const VehicleController& want, int frame) {
  ASSERT_EQ(got.transform().position(), want.transform().position()) << "frame " << frame;
  ASSERT_EQ(got.transform().rotation(), want.transform().rotation()) << "frame " << frame;
}

// The wheel rays cast through the leaves gathered once per vehicle update meet exactly what they
// meet cast through the whole broadphase: the same ground, kerbs, bumps, a slope, a sphere and a
// kinematic slab sliding under the route, found in both of Bullet's trees (new scenery waits in
// the moving one for a few steps), and kerbs laid, lifted and pushed aside just ahead of the
// wheels, so the two runs stay the same to the bit.
TEST(VehicleWheelRays, GatheredPerUpdateTheyHitWhatTheWholeBroadphaseWalkHits) {
  struct Run {
    TestEngine eng;
    VehicleController* bus = nullptr;
    GameObject* slab = nullptr;
    explicit Run(bool gathered) {
      World(eng).SetWheelRaysGathered(gathered);
      MakeGround(eng);
      for (int i = 0; i < 6; ++i)  // kerbs across the road, left and right in turn
        MakeBox(eng, "Kerb" + std::to_string(i), {i % 2 ? 1.5f : -1.5f, 0.06f, 12.0f + 9 * i},
                {3, 0.12f, 0.5f}, false);
      for (int i = 0; i < 40; ++i)  // scenery beside the road, so the trees have some depth
        MakeBox(eng, "Post" + std::to_string(i), {i % 2 ? 7.0f : -7.0f, 1, 4.0f * i},
                {0.3f, 2, 0.3f}, false);
      GameObject& ramp = MakeBox(eng, "Ramp", {-1, -0.3f, 70}, {4, 1, 6}, false);
      ramp.transform().SetRotation(Quat::AngleAxis(-6, Vec3::Right()));
      GameObject& hump = eng.CreateObject("Hump");
      hump.transform().SetPosition({1.2f, -0.8f, 80});
      hump.AddComponent<SphereCollider>().radius = 1;
      slab = &MakeBox(eng, "Slab", {0, 0.05f, 95}, {3, 0.1f, 4}, false, 500);
      slab->GetComponent<RigidBody>()->SetKinematic(true);
      bus = &MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    }
    void Frame(int i) {
      Drive(eng, 0.7f, std::sin(i * 0.02f) * 0.3f);
      slab->transform().SetPosition({std::sin(i * 0.05f) * 2, 0.05f, 95});
      eng.RunFrame();
    }
    GameObject& Lay(const std::string& name, float z) {
      return MakeBox(eng, name, {0, 0.06f, z}, {6, 0.12f, 0.5f}, false);
    }
  };
  Run gathered(true), whole(false);
  // Kerbs that change where the wheels are about to be, once new, once resting a while.
  std::vector<std::pair<GameObject*, GameObject*>> lifted, pushed;
  float liftAt = 0, pushAt = 0;
  for (int i = 0; i < 60 * 14; ++i) {
    const float z = gathered.bus->transform().position().z;
    if (i == 150 || i == 420) {
      gathered.Lay("Laid" + std::to_string(i), z + 4.5f);
      whole.Lay("Laid" + std::to_string(i), z + 4.5f);
    }
    if (i == 240) {
      liftAt = z + 20;
      lifted.emplace_back(&gathered.Lay("Lifted", liftAt), &whole.Lay("Lifted", liftAt));
      pushAt = z + 30;
      pushed.emplace_back(&gathered.Lay("Pushed", pushAt), &whole.Lay("Pushed", pushAt));
    }
    if (!lifted.empty() && z > liftAt - 4.5f) {
      Destroy(lifted.front().first);
      Destroy(lifted.front().second);
      lifted.clear();
    }
    if (!pushed.empty() && z > pushAt - 4.5f) {
      for (GameObject* kerb : {pushed.front().first, pushed.front().second})
        kerb->transform().SetPosition({9, 0.06f, pushAt});
      pushed.clear();
    }
    gathered.Frame(i);
    whole.Frame(i);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePose(*gathered.bus, *whole.bus, i));
  }
  // The route ran over all of it.
  EXPECT_GT(gathered.bus->transform().position().z, 100);
  EXPECT_TRUE(lifted.empty() && pushed.empty());
}

// A bus standing on kerbs keeps the leaves near its wheels for long: the kerb under its front
// wheels lifted, the one under its rear wheels pushed aside and a new one laid under the front
// reach its wheel rays just as they reach those cast through the whole broadphase.
TEST(VehicleWheelRays, KerbsChangedUnderAStandingBusAreMetAsTheWholeWalkMeetsThem) {
  struct Run {
    TestEngine eng;
    VehicleController* bus = nullptr;
    GameObject* front = nullptr;
    GameObject* rear = nullptr;
    explicit Run(bool gathered) {
      World(eng).SetWheelRaysGathered(gathered);
      MakeGround(eng);
      for (int i = 0; i < 40; ++i)
        MakeBox(eng, "Post" + std::to_string(i), {i % 2 ? 7.0f : -7.0f, 1, 4.0f * i - 80},
                {0.3f, 2, 0.3f}, false);
      front = &MakeBox(eng, "Front", {0, 0.06f, 3.25f}, {6, 0.12f, 0.8f}, false);
      rear = &MakeBox(eng, "Rear", {0, 0.06f, -3.25f}, {6, 0.12f, 0.8f}, false);
      bus = &MakeVehicle(eng, "Bus", VehicleTuning::Bus(), {0, 0.15f, 0});
    }
    void Frame(int i) {
      if (i == 300) Destroy(front);
      if (i == 500) rear->transform().SetPosition({9, 0.06f, -3.25f});
      if (i == 700) MakeBox(eng, "Again", {0, 0.06f, 3.25f}, {6, 0.12f, 0.8f}, false);
      Drive(eng, 0, 0, 1);
      eng.RunFrame();
    }
  };
  Run gathered(true), whole(false);
  float before = 0;
  for (int i = 0; i < 900; ++i) {
    gathered.Frame(i);
    whole.Frame(i);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePose(*gathered.bus, *whole.bus, i));
    if (i == 299) before = gathered.bus->transform().position().y;
  }
  // It stood on the kerbs, and now on the ground and the new kerb: lower.
  EXPECT_LT(gathered.bus->transform().position().y, before - 0.03f);
}

TEST(VehiclePresets, EachPresetDrivesOffAndStaysUpright) {
  struct Case {
    const char* name;
    VehicleTuning tuning;
  };
  for (const Case& c : {Case{"Bus", VehicleTuning::Bus()}, Case{"Truck", VehicleTuning::Truck()},
                        Case{"Car", VehicleTuning::Car()}}) {
    SCOPED_TRACE(c.name);
    TestEngine eng;
    MakeGround(eng);
    auto& v = MakeVehicle(eng, c.name, c.tuning);
    eng.RunFrames(30);
    EXPECT_NEAR(v.transform().position().y, 0, 0.06f);
    Drive(eng, 1);
    eng.RunSeconds(6);
    EXPECT_GT(v.speedKmh(), 20);
    EXPECT_LE(v.speedKmh(), c.tuning.topSpeedKmh + 3);
    EXPECT_GT(Uprightness(v.gameObject()), 0.99f);
  }
}

TEST(VehicleSetUp, AVehicleWithoutABodyOfItsOwnLogsAndStaysOutOfTheSimulation) {
  TestEngine eng;
  MakeGround(eng);
  GameObject& o = eng.CreateObject("Lonely");
  auto& v = o.AddComponent<VehicleController>();
  eng.RunFrames(3);
  EXPECT_EQ(v.speedKmh(), 0);
  EXPECT_TRUE(eng.LogHas("needs a live RigidBody"));
  EXPECT_EQ(eng.ErrorCount(), 1u);  // said once, not every frame
}

}  // namespace
}  // namespace bl::test
