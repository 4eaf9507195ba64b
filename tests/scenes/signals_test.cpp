// Traffic lights at the lit junctions of a district: the two directions take turns, and the
// autopilot and the traffic in its lane stop at a red light's line and go on at green.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/render.h"
#include "runtime/asset_dir.h"
#include "scenes/district_map.h"
#include "scenes/environment.h"
#include "scenes/level_route.h"
#include "scenes/traffic.h"
#include "tests/scenes/bus_fixture.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

using scenes::Signal;

TEST(Signals, TheTwoDirectionsOfAJunctionNeverHaveGreenTogether) {
  scenes::DistrictMap m;
  for (int node : {0, 3, 11}) {
    int greensX = 0, greensZ = 0, bothRed = 0;
    for (double t = 0; t < 64; t += 0.25) {  // two whole cycles
      const Signal x = scenes::SignalAt(m, node, {1, 0, 0}, t);
      const Signal z = scenes::SignalAt(m, node, {0, 0, -1}, t);
      EXPECT_FALSE(x != Signal::Red && z != Signal::Red) << "node " << node << " at " << t;
      greensX += x == Signal::Green;
      greensZ += z == Signal::Green;
      bothRed += x == Signal::Red && z == Signal::Red;
    }
    EXPECT_GT(greensX, 0);
    EXPECT_EQ(greensX, greensZ);
    // A second of red both ways at each change lets the junction clear.
    EXPECT_EQ(bothRed, 4 * 4) << "node " << node;
  }
}

// Callers that keep their span to the next line get the answers of a scan from the first line,
// whichever way they move, however the lines lie, and as the lights change.
TEST(Signals, AKeptSpanAnswersAsAScanOfEveryLineWouldAsTheLightsChange) {
  TestEngine eng;
  auto map = std::make_shared<const scenes::DistrictMap>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Lines {
    const char* name;
    std::vector<float> s;
  };
  const std::vector<Lines> layouts{{"in order", {20, 95, 96, 180, 400}},
                                   {"two at one place", {50, 50, 130}},
                                   {"out of order", {130, 20, 260, 90}},
                                   {"one", {70}}};
  std::vector<float> walk;
  for (float a = -10; a < 450; a += 0.7f) walk.push_back(a);  // on, a little at a time
  for (float a = 450; a > -10; a -= 3.1f) walk.push_back(a);  // back
  for (float a : {95.0f, 95.5f, nan, 20.0f, 19.99f, 500.0f, 50.0f, 0.0f}) walk.push_back(a);
  for (const Lines& l : layouts) {
    SCOPED_TRACE(l.name);
    std::vector<scenes::SignalStop> stops;
    scenes::HoldLines holds;
    std::vector<std::shared_ptr<bool>> flags;
    for (size_t i = 0; i < l.s.size(); ++i) {
      const Vec3 approach = i % 2 ? Vec3{1, 0, 0} : Vec3{0, 0, -1};
      stops.push_back({l.s[i], static_cast<int>(i * 3 + 1), approach});
      flags.push_back(std::make_shared<bool>(false));
      holds.lines.push_back({l.s[i], flags.back()});  // as laid, in whatever order
    }
    const scenes::LaneLights lights(stops, map, eng.time());
    auto firstHolds = [&](float from) {  // a scan from the first line
      for (const scenes::HoldLine& h : holds.lines) {
        if (h.s <= from) continue;
        if (h.s > from + 80) break;
        if (*h.holding) return h.s;
      }
      return -1.0f;
    };
    scenes::MarkSpan lightSpan, holdSpan;
    int k = 0;
    for (float at : walk) {
      eng.RunFrames(7);  // the lights move on
      for (size_t i = 0; i < flags.size(); ++i) *flags[i] = (k + i) % 3 != 0;
      ++k;
      const double now = eng.time().time();
      const scenes::LightAhead want = scenes::NextLight(stops, *map, at, now);
      const scenes::LightAhead got = lights.Next(at, lightSpan);
      ASSERT_EQ(got.s, want.s) << at;
      ASSERT_EQ(got.signal, want.signal) << at << " at " << now;
      ASSERT_EQ(holds.Next(at, holdSpan), firstHolds(at)) << at;
    }
    // A span kept for one lane's lights tells nothing of another's, however alike.
    std::vector<scenes::SignalStop> moved = stops;
    for (scenes::SignalStop& st : moved) st.s += 3;
    const scenes::LaneLights other(moved, map, eng.time());
    const float at = moved.front().s - 10;
    lights.Next(at, lightSpan);
    EXPECT_EQ(other.Next(at, lightSpan).s, scenes::NextLight(moved, *map, at, 0).s);
  }
}

TEST(Signals, TheAutopilotAndTheCarsInItsLaneStopAtRedAndNeverCrossOnRed) {
  const int level = 6;  // the longest downtown route crosses lit junctions
  BusGame g(keys::kBusModeNight, level);
  Engine& e = g.eng.engine();
  auto loaded = scenes::LoadDistrictMap(scenes::DistrictMapPath(rt::SourceAssetDir(), "Night"));
  ASSERT_TRUE(loaded.map);
  const scenes::DistrictMap& map = *loaded.map;
  auto* route = e.FindComponent<scenes::LevelRoute>();
  const auto stops = scenes::SignalStopsOn(*route->lane, map);
  ASSERT_GE(stops.size(), 2u);
  ASSERT_TRUE(route->lightAhead);

  std::vector<scenes::TrafficCar*> cars;
  e.ForEachObject([&](GameObject& o) {
    if (auto* c = o.GetComponent<scenes::TrafficCar>(); c && c->lane->path == route->lane)
      cars.push_back(c);
  });
  // A car runs a red light when its front crosses the line on red (one that was over it on amber
  // may roll on behind the car in front).
  auto carFront = [](const scenes::TrafficCar* c) { return c->s + c->lengthM * 0.5f; };
  std::map<scenes::TrafficCar*, float> carS;
  for (auto* c : cars) carS[c] = carFront(c);

  auto crossedOnRed = [&](float before, float after, double t) {
    for (const auto& st : stops)
      if (before < st.s && st.s <= after &&
          scenes::SignalAt(map, st.node, st.approach, t) == Signal::Red)
        return true;
    return false;
  };
  int waitsAtRed = 0, busRunsRed = 0, carRunsRed = 0;
  bool waiting = false;
  float front = -1;
  const double end = g.eng.time().time() + 420;
  while (g.eng.time().time() < end && !g.CompleteShown() && !g.FailShown()) {
    g.pilot.Tick();
    g.eng.RunFrame();
    const double t = g.eng.time().time();
    const float nowFront = g.pilot.routeS() + 6;
    if (front >= 0 && crossedOnRed(front, nowFront, t)) ++busRunsRed;
    front = nowFront;
    // Standing just before a red stop line is a wait at the light.
    const scenes::LightAhead light = route->lightAhead(nowFront);
    const float red = light.signal == Signal::Red ? light.s : -1;
    const bool still =
        std::fabs(g.manager().PlayerBus->GetComponent<VehicleController>()->speedKmh()) < 1;
    const bool atLine = red > 0 && red - nowFront < 8;
    if (still && atLine && !waiting) ++waitsAtRed;
    waiting = still && atLine;
    for (auto* c : cars) {
      const float f = carFront(c);
      if (f >= carS[c] && crossedOnRed(carS[c], f, t)) ++carRunsRed;
      carS[c] = f;
    }
  }
  EXPECT_TRUE(g.CompleteShown());
  EXPECT_GE(waitsAtRed, 1) << "never met a red light";
  EXPECT_EQ(busRunsRed, 0);
  EXPECT_EQ(carRunsRed, 0);
}

// What a junction promises to hold until then it holds: sampled over two cycles, right up to
// each change and just past it, from both ways in.
TEST(Signals, AJunctionStaysAsItIsUntilTheTimeItPromises) {
  scenes::DistrictMap m;
  const Vec3 alongX{1, 0, 0}, alongZ{0, 0, -1};
  auto same = [&](int node, double a, double b) {
    return scenes::SignalAt(m, node, alongX, a) == scenes::SignalAt(m, node, alongX, b) &&
           scenes::SignalAt(m, node, alongZ, a) == scenes::SignalAt(m, node, alongZ, b);
  };
  for (int node : {0, 3, 11, 29}) {
    std::vector<double> times;
    for (double t = 0; t < 64; t += 0.013) times.push_back(t);
    // Either side of every change of either phase (this node's lights run (node * 7) % 32 s on).
    const double offset = (node * 7) % 32;
    for (double cycle : {0.0, 32.0, 64.0})
      for (double c : {0.0, 12.0, 15.0, 16.0, 28.0, 31.0})
        for (double d : {-1e-3, -2e-6, -1e-7, -1e-12, 0.0, 1e-12, 1e-7})
          if (cycle + c - offset + d >= 0) times.push_back(cycle + c - offset + d);
    double promised = 0;
    for (double t : times) {
      const double until = scenes::SignalSteadyUntil(node, t);
      ASSERT_GE(until, t);
      promised += std::min(until - t, 0.013);
      for (double at : {t + (until - t) / 2, std::nextafter(until, t)})
        if (at > t && at < until) {
          ASSERT_TRUE(same(node, t, at)) << "node " << node << " from " << t << " to " << at;
        }
    }
    // Nearly all of the time is promised (at most the margins before each change are not).
    EXPECT_GT(promised, 0.012 * 64 / 0.013) << "node " << node;
  }
}

// Every lamp of a district's lights shows its junction's signal for its way in, frame after
// frame through two cycles.
TEST(Signals, EveryLampShowsItsSignalInEveryFrame) {
  test::TestEngine eng;
  eng.BuildScene("District", [](Scene& s) {
    scenes::BuildEnvironmentScene(s, scenes::EnvironmentKind::Night);
  });
  auto loaded = scenes::LoadDistrictMap(scenes::DistrictMapPath(rt::SourceAssetDir(), "Night"));
  ASSERT_TRUE(loaded.map);
  const scenes::DistrictMap& map = *loaded.map;
  struct Lamp {
    const MeshRenderer* renderer;
    int node;
    Vec3 in;
  };
  std::vector<Lamp> lamps;
  eng.engine().ForEachObject([&](GameObject& o) {
    if (o.name() != "SignalLamp") return;
    // It stands before the nearest lit junction's corner, facing the traffic coming in.
    const Vec3 p = o.transform().position();
    int nearest = -1;
    float best = 1e9f;
    for (size_t i = 0; i < map.nodes.size(); ++i) {
      const float d = std::hypot(map.nodes[i].x - p.x, map.nodes[i].z - p.z);
      if (map.nodes[i].lights && d < best) {
        best = d;
        nearest = static_cast<int>(i);
      }
    }
    lamps.push_back({o.GetComponent<MeshRenderer>(), nearest, -o.transform().forward()});
  });
  ASSERT_GT(lamps.size(), 8u);
  int changes = 0;
  std::vector<const void*> was(lamps.size(), nullptr);
  for (int frame = 0; frame < 64 * 60; ++frame) {
    eng.RunFrame();
    const double t = eng.time().time();
    for (size_t i = 0; i < lamps.size(); ++i) {
      const Lamp& l = lamps[i];
      const Signal want = scenes::SignalAt(map, l.node, l.in, t);
      const char* name = want == Signal::Red     ? "SignalRed"
                         : want == Signal::Amber ? "SignalAmber"
                                                 : "SignalGreen";
      ASSERT_EQ(l.renderer->material()->name, name) << "lamp " << i << " at " << t;
      changes += was[i] != l.renderer->material().get();
      was[i] = l.renderer->material().get();
    }
  }
  EXPECT_GT(changes, static_cast<int>(lamps.size()) * 6);  // three changes a cycle, each lamp
}

}  // namespace
}  // namespace bl::test
