// The bus HUD's read-outs against the level: the speedometer and selector against the bus, the
// passengers aboard and the next stop against the stops served.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "levels/passenger_stops.h"
#include "scenes/hud_builder.h"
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

TEST(BusHudReadout, PassengersAboardAndTheNextStopFollowTheStopsServed) {
  BusGame g(keys::kBusModeNight, 0);
  UiText& aboard = TextNamed(g, scenes::hud_names::Passengers);
  UiText& next = TextNamed(g, scenes::hud_names::NextStop);
  g.eng.RunFrame();
  EXPECT_EQ(aboard.text, "0");
  EXPECT_EQ(next.text.rfind("Next: pick-up ", 0), 0u) << next.text;
  EXPECT_EQ(next.text.substr(next.text.size() - 2), " m");
  // Serve the stops in their order, as the bus does: each is switched off.
  Pick_Passengers* pick = nullptr;
  Drop_Passenger* drop = nullptr;
  g.eng.engine().ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (!pick) pick = o.GetComponent<Pick_Passengers>();
    if (!drop) drop = o.GetComponent<Drop_Passenger>();
  });
  ASSERT_NE(pick, nullptr);
  ASSERT_NE(drop, nullptr);
  pick->gameObject().SetActive(false);
  g.eng.RunFrame();
  EXPECT_EQ(aboard.text, std::to_string(pick->Pessenger.size()));
  EXPECT_GT(pick->Pessenger.size(), 0u);
  EXPECT_EQ(next.text.rfind("Next: drop-off ", 0), 0u) << next.text;
  g.eng.engine().ForEachObject([&](GameObject& o) {
    if (o.activeInHierarchy() &&
        (o.GetComponent<Pick_Passengers>() || o.GetComponent<Drop_Passenger>()))
      o.SetActive(false);
  });
  g.eng.RunFrame();
  EXPECT_EQ(next.text, "Next: finish");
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
