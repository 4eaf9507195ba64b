// The streets around a route: busier with every bus level and cargo mission of a district, and
// the people on a zebra and the bus coming up to it take turns.
#include "scenes/street_life.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/vehicle.h"
#include "scenes/level_route.h"
#include "scenes/traffic.h"
#include "tests/scenes/bus_fixture.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

void Walk(GameObject& o, const std::function<void(GameObject&)>& fn) {
  fn(o);
  for (GameObject* c : o.children()) Walk(*c, fn);
}

// What lives in a level group: moving cars (its lanes' and the cross streets'), parked cars (as
// many as the kerbs between its stops and junctions take) and people (on the pavements and at
// the zebras).
struct Crowd {
  int cars = 0, parked = 0, people = 0;
};

Crowd CrowdOf(GameObject& group) {
  Crowd c;
  Walk(group, [&](GameObject& o) {
    c.cars += o.GetComponent<scenes::TrafficCar>() != nullptr;
    c.parked += o.name().rfind("ParkedCar", 0) == 0;
  });
  if (auto* life = group.GetComponent<scenes::StreetLife>())
    c.people = static_cast<int>(life->walkers.size());
  return c;
}

using Districts = std::vector<std::pair<const char*, std::vector<Ref<GameObject>>*>>;

// More on the move with every level of each district (a short one-way route has fewer cars and
// more people), at least `cars` and `people` in its last.
void ExpectBusierLevelOnLevel(const Districts& districts, size_t levels, int cars, int people) {
  for (auto [env, groups] : districts) {
    SCOPED_TRACE(env);
    ASSERT_EQ(groups->size(), levels);
    Crowd last;
    for (size_t i = 0; i < groups->size(); ++i) {
      const Crowd c = CrowdOf(*(*groups)[i]);
      SCOPED_TRACE("level " + std::to_string(i) + ": " + std::to_string(c.cars) + " cars, " +
                   std::to_string(c.parked) + " parked, " + std::to_string(c.people) + " people");
      EXPECT_GT(c.cars + c.parked + c.people, 0);
      if (i > 0) {
        EXPECT_GT(c.cars + c.people, last.cars + last.people);
        EXPECT_GT(c.people, last.people);
      }
      last = c;
    }
    EXPECT_GE(last.cars, cars);
    EXPECT_GE(last.people, people);
  }
}

TEST(StreetLife, EachBusLevelOfADistrictIsBusierThanTheOneBeforeAndTheLastIsACrowd) {
  BusGame g(keys::kBusModeNight, 0);
  Game_Managar& gm = g.manager();
  // The hardest: at least 40 cars on the move and 30 people about.
  ExpectBusierLevelOnLevel({{"Night", &gm.NightLevels},
                            {"Autumn", &gm.AutumnLevels},
                            {"Snow", &gm.SnowLevels},
                            {"Day", &gm.DayLevels}},
                           7, 40, 30);
}

TEST(StreetLife, EachCargoMissionOfADistrictIsBusierThanTheOneBefore) {
  CargoGame game;
  game.Start(keys::kCargoModeAutumn, 0);
  Game_Controller* gc = game.controller();
  ASSERT_NE(gc, nullptr);
  ExpectBusierLevelOnLevel({{"Autumn", &gc->AutumnLevels},
                            {"Snow", &gc->SnowLevels},
                            {"Night", &gc->NightLevels},
                            {"Day", &gc->DayLevels}},
                           5, 20, 20);
}

// A bus level driven up to its first zebra, whose people stay at the kerbs until the test sends
// one of them out.
class Zebra : public ::testing::Test {
 protected:
  BusGame g{keys::kBusModeDay, 3};
  scenes::StreetLife* life = nullptr;
  int zone = -1;
  float line = 1e9f;  // where the bus waits for it, along its lane

  void SetUp() override {
    life = g.eng.engine().FindComponent<scenes::StreetLife>();
    ASSERT_NE(life, nullptr);
    for (size_t k = 0; k < life->zones.size(); ++k) {
      const scenes::StreetLife::Zone& z = life->zones[k];
      if (!z.cross.empty()) continue;  // a junction
      for (const auto& w : z.main)
        if (w.lane == life->route && w.entryS < line) {
          line = w.entryS;
          zone = static_cast<int>(k);
        }
    }
    ASSERT_GE(zone, 0) << "no zebra on the route";
    for (auto& w : life->walkers)
      if (w.zone == zone) w.waitS = 1e6f;
  }
  scenes::StreetLife::Zone& zebra() { return life->zones[static_cast<size_t>(zone)]; }
  float front() const { return g.pilot.routeS() + 6; }
  float speedKmh() { return g.manager().PlayerBus->GetComponent<VehicleController>()->speedKmh(); }
  void Frame() {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  // Drives until the bus's front is `metres` before the line.
  void DriveTo(float metres) {
    const double end = g.eng.time().time() + 120;
    while (front() < line - metres && g.eng.time().time() < end) Frame();
    ASSERT_GE(front(), line - metres);
  }
  void SendSomeoneOut() {
    for (auto& w : life->walkers)
      if (w.zone == zone && !w.moving) {
        w.waitS = 0;
        return;
      }
  }
};

TEST_F(Zebra, TheBusStopsBeforeItWhilePeopleAreOnItAndGoesOnOnceTheyAreAcross) {
  DriveTo(80);
  ASSERT_GT(speedKmh(), 20);
  // Out as soon as nothing coming either way is too close to stop.
  SendSomeoneOut();
  while (zebra().walkersOn == 0 && front() < line - 36) Frame();
  ASSERT_EQ(zebra().walkersOn, 1) << "a bus 36 m away can stop: they step out";
  bool stood = false;
  const double end = g.eng.time().time() + 40;
  while (zebra().walkersOn > 0 && g.eng.time().time() < end) {
    Frame();
    EXPECT_LT(front(), line + 0.5f) << "over the line with people on the zebra";
    stood |= std::fabs(speedKmh()) < 1 && front() > line - 12;
  }
  EXPECT_EQ(zebra().walkersOn, 0) << "still crossing after 40 s";
  EXPECT_TRUE(stood) << "never stood at the line";
  // Across and clear: the bus drives on over it.
  const double on = g.eng.time().time() + 20;
  while (front() < line + 20 && g.eng.time().time() < on) Frame();
  EXPECT_GE(front(), line + 20);
  EXPECT_FALSE(g.FailShown());
}

TEST_F(Zebra, NobodyStepsOutInFrontOfABusTooCloseToStop) {
  DriveTo(20);
  ASSERT_GT(speedKmh(), 20);
  SendSomeoneOut();
  // They wait at the kerb until the bus is past, or stands at the line because they asked.
  const double end = g.eng.time().time() + 20;
  while (zebra().walkersOn == 0 && g.eng.time().time() < end) Frame();
  ASSERT_EQ(zebra().walkersOn, 1) << "never crossed";
  const bool past = front() > line + 17;  // its rear over the zebra's far side
  const bool standing = std::fabs(speedKmh()) < 3 && front() < line;
  EXPECT_TRUE(past || standing) << "stepped out " << line - front() << " m ahead of the bus at "
                                << speedKmh() << " km/h";
}

}  // namespace
}  // namespace bl::test
