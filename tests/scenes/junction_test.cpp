// Who goes first where a route crosses a street, as the street life of a level wires it up: the
// cross street's cars stop at a red light and go on at green, and where there are no lights they
// give way to the route's traffic; the route's cars wait while a cross car is in the junction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scenes/district_map.h"
#include "scenes/level_data.h"
#include "scenes/street_life.h"
#include "scenes/traffic.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

using scenes::Signal;
using scenes::StreetLife;
using scenes::TrafficCar;
using scenes::TrafficLane;

// Streets 120 m long each way from junction "c" at the origin (node 0, so its lights are not
// out of step: along x green from 0 s, amber from 12 s, red from 15 s to 32 s).
std::shared_ptr<const scenes::DistrictMap> PlusMap(bool lights) {
  const std::string json = std::string(R"({"district": "plus",
        "bounds": {"min_x": -200, "max_x": 200, "min_z": -200, "max_z": 200},
        "nodes": [{"id": "c", "x": 0, "z": 0, "lights": )") +
                           (lights ? "true" : "false") + R"(},
                  {"id": "s", "x": 0, "z": -120}, {"id": "n", "x": 0, "z": 120},
                  {"id": "w", "x": -120, "z": 0}, {"id": "e", "x": 120, "z": 0}],
        "roads": [{"from": "s", "to": "c"}, {"from": "c", "to": "n"},
                  {"from": "w", "to": "c"}, {"from": "c", "to": "e"}]})";
  scenes::MapLoadResult r = scenes::ParseDistrictMap(json, "plus.json");
  EXPECT_TRUE(r.map) << r.error;
  return r.map ? std::make_shared<const scenes::DistrictMap>(std::move(*r.map)) : nullptr;
}

enum class Watched { CrossCar, RouteCar };
enum class Because { Nothing, RedLight, RouteCarComing, CrossCarInTheJunction };

struct JunctionCase {
  const char* name;
  bool lights;
  double setOffS;  // game time the watched car sets off, 25 m before its line
  Watched watched;
  Because because;  // what has the way when it comes up to the line
};

// The route south to north through "c", with the junction's street life around it; the test
// places every car itself.
class Junction : public ::testing::TestWithParam<JunctionCase> {
 protected:
  void Build(bool lights) {
    map = PlusMap(lights);
    ASSERT_TRUE(map);
    const std::vector<Vec3> nodes{{0, 0, -120}, {0, 0, 0}, {0, 0, 120}};
    scenes::LanePath path = scenes::MakeLanePath(nodes);
    scenes::LiftOntoMap(path, *map);
    route->path = std::make_shared<const scenes::LanePath>(std::move(path));
    route->loop = false;
    data.flow = "bus";
    data.environment = "Night";
    data.routeNodes = nodes;
    data.streets.crossCars = 2;  // makes the cross streets; their cars are the test's own
    scenes::StreetLifeSetup setup;
    setup.data = &data;
    setup.map = map;
    setup.ahead = route;
    setup.addCar = [](const std::shared_ptr<TrafficLane>&, float, float) {};
    GameObject& group = eng.CreateObject("Streets");
    groupRef = &group;
    const scenes::StreetLifeBuilt built = scenes::BuildStreetLife(eng.testScene(), group, setup);
    ASSERT_NE(built.life, nullptr);
    ASSERT_EQ(built.life->zones.size(), 1u);
    zone = &built.life->zones.front();
    ASSERT_EQ(zone->main.size(), 1u);
    ASSERT_EQ(zone->cross.size(), 2u);  // both ways across
    EXPECT_EQ(zone->lit, lights);
  }
  // The cross street's way from west to east.
  const StreetLife::Way& Eastwards() const {
    for (const StreetLife::Way& w : zone->cross)
      if (w.lane->path->points.front().x < 0) return w;
    return zone->cross.front();
  }
  TrafficCar& Car(const StreetLife::Way& w, float frontToLineM, float kmh) {
    TrafficCar& c = scenes::AddTrafficCar(eng.testScene(), *groupRef, cars++, w.lane, 0, kmh,
                                          MaterialRef{}, "Traffic");
    c.s = w.entryS - frontToLineM - c.lengthM / 2;
    return c;
  }

  TestEngine eng;
  std::shared_ptr<const scenes::DistrictMap> map;
  std::shared_ptr<TrafficLane> route = std::make_shared<TrafficLane>();
  scenes::LevelData data;
  StreetLife::Zone* zone = nullptr;
  Ref<GameObject> groupRef;
  int cars = 0;
};

TEST_P(Junction, ACarWaitsAtItsLineWhileSomethingElseHasTheWayAndGoesOnAfter) {
  const JunctionCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build(c.lights));
  eng.RunSeconds(c.setOffS);
  const StreetLife::Way& way = c.watched == Watched::CrossCar ? Eastwards() : zone->main.front();
  const StreetLife::Way& across = Eastwards();
  TrafficCar& car = Car(way, 25, 30);
  TrafficCar* other = nullptr;
  if (c.because == Because::RouteCarComing) other = &Car(zone->main.front(), 40, 30);
  if (c.because == Because::CrossCarInTheJunction) {
    other = &Car(across, 0, 0);
    other->s = (across.entryS + across.exitS) / 2;
    other->speedMps = 0;
  }
  auto front = [](const TrafficCar& t) { return t.s + t.lengthM / 2; };
  // Whether what the case is about has the way over the watched car now.
  auto heldBack = [&] {
    switch (c.because) {
      case Because::Nothing:
        return false;
      case Because::RedLight:
        return scenes::SignalAt(*map, 0, {1, 0, 0}, eng.time().time()) == Signal::Red;
      case Because::RouteCarComing:
        return other->s - other->lengthM / 2 < zone->main.front().exitS;
      case Because::CrossCarInTheJunction:
        return other->s - other->lengthM / 2 < across.exitS;
    }
    return false;
  };
  const double releaseAt = eng.time().time() + 12;  // the car in the junction drives on then
  bool stood = false, crossedWhileHeld = false;
  float slowest = car.cruiseMps;
  double through = -1;
  while (eng.time().time() < c.setOffS + 70 && through < 0) {
    if (c.because == Because::CrossCarInTheJunction && eng.time().time() >= releaseAt)
      other->cruiseMps = 8;
    const float was = front(car);
    const bool held = heldBack();
    eng.RunFrame();
    if (was <= way.entryS && front(car) > way.entryS && held) crossedWhileHeld = true;
    if (front(car) <= way.entryS) {
      slowest = std::min(slowest, car.speedMps);
      stood |= car.speedMps < 0.05f;
    }
    if (car.s - car.lengthM / 2 > way.exitS) through = eng.time().time();
  }
  const bool waits = c.because != Because::Nothing;
  EXPECT_EQ(stood, waits);
  EXPECT_FALSE(crossedWhileHeld);
  EXPECT_GT(through, 0) << "still short of the junction's far side";
  if (!waits) {
    EXPECT_GT(slowest, car.cruiseMps * 0.9f);
  }
  if (c.because == Because::RedLight) {
    // Through on the next green, not before it.
    EXPECT_GE(through, 32);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CrossTraffic, Junction,
    ::testing::Values(JunctionCase{"RedLight", true, 15.5, Watched::CrossCar, Because::RedLight},
                      JunctionCase{"GreenLight", true, 0.5, Watched::CrossCar, Because::Nothing},
                      JunctionCase{"NoLightsRouteTrafficComing", false, 0.5, Watched::CrossCar,
                                   Because::RouteCarComing},
                      JunctionCase{"NoLightsNothingComing", false, 0.5, Watched::CrossCar,
                                   Because::Nothing},
                      JunctionCase{"RouteCarAndACrossCarInTheJunction", false, 0.5,
                                   Watched::RouteCar, Because::CrossCarInTheJunction},
                      JunctionCase{"RouteCarAndACrossCarInTheLitJunction", true, 0.5,
                                   Watched::RouteCar, Because::CrossCarInTheJunction}),
    [](const ::testing::TestParamInfo<JunctionCase>& info) { return info.param.name; });

// The zone finds the route's cars in reach of it however they change places in their lane's
// order between frames: one jumping from the back of the queue into the junction, one going
// back, cars destroyed under it.
class JunctionWatch : public Junction {};

TEST_F(JunctionWatch, TheZoneSeesTheRoutesCarsWhereverTheyMoveInTheLanesOrder) {
  ASSERT_NO_FATAL_FAILURE(Build(false));
  const StreetLife::Way& way = zone->main.front();
  std::vector<TrafficCar*> queue;
  for (int i = 0; i < 6; ++i) {
    TrafficCar& c = Car(way, 60 + 8.0f * static_cast<float>(i), 0);
    c.cruiseMps = 0;
    queue.push_back(&c);
  }
  constexpr float kGone = -1;  // the car is destroyed before the frame
  constexpr float kInside = -2;
  struct Step {
    const char* what;
    float frontToLineM[6];  // per car; kInside: its middle on the zone's middle
    bool inside, waiting;
  };
  const Step steps[] = {
      {"all queued far back", {60, 68, 76, 84, 92, 100}, false, false},
      {"the first car in the junction", {kInside, 68, 76, 84, 92, 100}, true, false},
      {"it goes back, another waits", {150, 68, 10, 84, 92, 100}, false, true},
      {"the queue dropped to two", {kGone, kGone, 10, kGone, kGone, 100}, false, true},
      {"the last one in the junction", {0, 0, 100, 0, 0, kInside}, true, false},
      {"both beyond it", {0, 0, -60, 0, 0, -70}, false, false},
  };
  std::vector<bool> gone(queue.size(), false);
  for (const Step& st : steps) {
    for (size_t i = 0; i < queue.size(); ++i) {
      if (gone[i]) continue;
      TrafficCar& c = *queue[i];
      const float d = st.frontToLineM[i];
      if (d == kGone) {
        Destroy(&c.gameObject());
        gone[i] = true;
        continue;
      }
      c.s = d == kInside ? (way.entryS + way.exitS) / 2 : way.entryS - d - c.lengthM / 2;
      c.speedMps = 0;
    }
    eng.RunFrame();
    EXPECT_EQ(zone->mainInside, st.inside) << st.what;
    EXPECT_EQ(zone->mainWaiting, st.waiting) << st.what;
  }
}

}  // namespace
}  // namespace bl::test
