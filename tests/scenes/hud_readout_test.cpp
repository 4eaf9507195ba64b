// The bus HUD's read-outs against the level: the speedometer and selector against the bus, the
// passengers aboard and the next stop against the stops served.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "levels/passenger_stops.h"
#include "runtime/asset_dir.h"
#include "scenes/bus_level_builder.h"
#include "scenes/hud_builder.h"
#include "scenes/level_data.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

UiText& TextNamed(BusGame& g, std::string_view name) {
  GameObject* o = g.eng.engine().Find(name);
  EXPECT_NE(o, nullptr) << name;
  return *o->GetComponent<UiText>();
}

TEST(BusHudReadout, TheSpeedometerReadsTheBusWithinOneKmhAndShowsTheSelector) {
  BusGame g(keys::kBusModeDay, 2);
  // The open road: no stop to pull in at and hold the bus.
  g.eng.engine().ForEachObject([](GameObject& o) {
    if (o.GetComponent<Pick_Passengers>() || o.GetComponent<Drop_Passenger>()) o.SetActive(false);
  });
  VehicleController* bus = g.manager().PlayerBus->GetComponent<VehicleController>();
  UiText& speed = TextNamed(g, scenes::hud_names::Speed);
  UiText& gear = TextNamed(g, scenes::hud_names::Gear);
  auto& vs = g.eng.engine().vehicles();
  VehicleControls c;
  c.throttle = 1;
  vs.overrideControls = c;
  float fastest = 0;
  for (int i = 0; i < 24; ++i) {
    g.eng.RunSeconds(0.25);
    fastest = std::max(fastest, bus->speedKmh());
    EXPECT_LE(std::fabs(std::stof(speed.text) - std::fabs(bus->speedKmh())), 1.0f)
        << speed.text << " against " << bus->speedKmh();
    EXPECT_EQ(gear.text, "D");
  }
  EXPECT_GT(fastest, 15);
  c.throttle = 0;
  c.brake = 1;
  vs.overrideControls = c;
  g.eng.RunSeconds(4);
  EXPECT_EQ(speed.text, "0");
  c = {};
  c.reverse = true;
  c.throttle = 1;
  vs.overrideControls = c;
  g.eng.RunSeconds(1.5);
  EXPECT_EQ(gear.text, "R");
  EXPECT_LE(std::fabs(std::stof(speed.text) - std::fabs(bus->speedKmh())), 1.0f);
  EXPECT_GT(std::stof(speed.text), 1);  // backwards reads as a speed, not a minus
  bus->StopEngine();
  g.eng.RunFrame();
  EXPECT_EQ(gear.text, "N");
}

// Night 4 picks up, drops off, picks up again and ends at its last stop: every kind of line.
TEST(BusHudReadout, PassengersAboardAndTheNextStopFollowTheStopsServed) {
  const scenes::LevelLoadResult file =
      scenes::LoadLevelFile(scenes::LevelFilePath(rt::AssetDir(), "bus", "night", 4));
  ASSERT_TRUE(file.level) << file.error;
  const std::vector<scenes::StopData>& data = file.level->stops;
  ASSERT_EQ(data.size(), 4u);
  BusGame g(keys::kBusModeNight, 4);
  UiText& aboard = TextNamed(g, scenes::hud_names::Passengers);
  UiText& what = TextNamed(g, scenes::hud_names::NextStop);
  UiText& name = TextNamed(g, scenes::hud_names::NextStopName);
  UiText& away = TextNamed(g, scenes::hud_names::NextStopDistance);
  const scenes::StopOrder* order = nullptr;
  g.eng.engine().ForEachObject([&](GameObject& o) {
    if (o.activeInHierarchy() && !order) order = o.GetComponent<scenes::StopOrder>();
  });
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->stops.size(), data.size());
  GameObject& bus = *g.manager().PlayerBus;
  int expectAboard = 0;
  g.eng.RunFrame();
  // Serve the stops in their order, as the bus does: each switches itself off.
  for (size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE("stop " + std::to_string(i));
    GameObject& stop = *order->stops[i].get();
    EXPECT_EQ(aboard.text, std::to_string(expectAboard));
    const std::string_view kind = data[i].kind == scenes::StopData::Kind::Pick
                                      ? scenes::JobStatus::kPickUp
                                  : data[i].final ? scenes::JobStatus::kLastStop
                                                  : scenes::JobStatus::kDropOff;
    EXPECT_EQ(what.text, kind);
    EXPECT_EQ(name.text, data[i].name);
    Vec3 d = stop.transform().position() - bus.transform().position();
    d.y = 0;
    ASSERT_EQ(away.text.substr(away.text.size() - 2), " m") << away.text;
    EXPECT_NEAR(std::stof(away.text), d.Magnitude(), 0.5f) << away.text;
    expectAboard +=
        data[i].kind == scenes::StopData::Kind::Pick ? data[i].passengers : -data[i].passengers;
    stop.SetActive(false);
    g.eng.RunFrame();
  }
  EXPECT_EQ(aboard.text, "0");
  EXPECT_EQ(what.text, scenes::JobStatus::kFinish);
  EXPECT_EQ(name.text, "");
  EXPECT_EQ(away.text, "");
}

TEST(BusHudReadout, ParkingLevelsShowNoPassengerPanel) {
  BusGame g(keys::kBusModeParking, 0);
  g.eng.RunFrame();
  GameObject* panel = nullptr;
  g.eng.engine().ForEachObject([&](GameObject& o) {
    if (o.name() == "JobStatus") panel = &o;
  });
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeInHierarchy());
}

}  // namespace
}  // namespace bl::test
