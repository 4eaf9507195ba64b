// Leaving the streets ends the level: a bus driven off the waterfront's promenade, or put where
// no road is, or dropped below the ground, fails through the failure panel within two seconds;
// the cargo truck likewise. Staying on the road never does (the autopilot runs of every level
// show that).
#include "scenes/drivable_area.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/scenes/bus_fixture.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

// Seconds of game time until `failed` holds, driving with `controls`; -1 when it never does.
double SecondsUntil(TestEngine& eng, const std::function<bool()>& failed,
                    const VehicleControls& controls, double limitS) {
  const double start = eng.time().time();
  while (eng.time().time() - start < limitS) {
    eng.engine().vehicles().overrideControls = controls;
    eng.RunFrame();
    if (failed()) return eng.time().time() - start;
  }
  return -1;
}

TEST(DrivableArea, ABusDrivenOffThePromenadeTowardsTheWaterFailsWithinTwoSeconds) {
  BusGame g(keys::kBusModeDay, 0);
  auto* watch = g.eng.engine().FindComponent<scenes::DrivableAreaWatch>();
  ASSERT_NE(watch, nullptr);
  ASSERT_NE(watch->map(), nullptr);
  ASSERT_TRUE(watch->map()->waterBelowZ);
  // On the promenade (z = -420, 18 m wide), facing the water to the south.
  Transform& bus = g.manager().PlayerBus->transform();
  bus.SetPositionAndRotation({-100, 0.3f, -418}, Quat::LookRotation({0, 0, -1}));
  g.eng.RunFrames(30);
  EXPECT_FALSE(g.FailShown());
  VehicleControls go;
  go.throttle = 0.6f;
  // The moment the bus's centre passes the kerb and the margin beyond it.
  const double off = SecondsUntil(
      g.eng, [&] { return watch->offSeconds() > 0; }, go, 20);
  ASSERT_GE(off, 0) << "never left the road";
  const double failed = SecondsUntil(
      g.eng, [&] { return g.FailShown(); }, go, 5);
  ASSERT_GE(failed, 0) << "no failure panel";
  EXPECT_LE(failed, 2.0);
  EXPECT_TRUE(g.eng.log().Contains("DrivableArea: left the road"));
  EXPECT_EQ(g.manager().failCause(), FailCause::OffRoad);
  EXPECT_FALSE(g.CompleteShown());
}

TEST(DrivableArea, ABusWhereNoRoadIsOrBelowTheGroundFailsWithinTwoSecondsAndNotAtOnce) {
  struct Case {
    const char* what;
    int mode;
    Vec3 at;
    const char* line;
  };
  const Case cases[] = {
      {"beyond downtown's edge wall", keys::kBusModeNight, {0, 0.3f, 470}, "left the road"},
      {"below the hill town's ground", keys::kBusModeSnow, {0, -30, 0}, "fell below the ground"},
      {"in the ravine under a bridge",
       keys::kBusModeSnow,
       {0, -9.5f, 240},
       "fell below the ground"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusGame g(c.mode, 1);
    g.manager().PlayerBus->transform().SetPosition(c.at);
    const double failed = SecondsUntil(
        g.eng, [&] { return g.FailShown(); }, {}, 5);
    ASSERT_GE(failed, 0);
    EXPECT_GE(failed, 0.9) << "no grace at all";
    EXPECT_LE(failed, 2.0);
    EXPECT_TRUE(g.eng.log().Contains(std::string("DrivableArea: ") + c.line))
        << g.manager().PlayerBus->transform().position().y;
  }
}

TEST(DrivableArea, TheCargoTruckOffTheStreetsFailsTheMission) {
  CargoGame game;
  game.Start(keys::kCargoModeNight, 0);
  ASSERT_NE(game.controller(), nullptr);
  Game_Controller& gc = *game.controller();
  gc.PlayerVehicle->transform().SetPosition({0, 0.3f, 470});  // beyond the edge wall
  // The mission's own failure sequence: its notice at once, its panel 3 s later.
  const double failed = SecondsUntil(
      game.eng, [&] { return CargoGame::Shown(gc.FailNotice); }, {}, 5);
  ASSERT_GE(failed, 0) << "the mission did not fail";
  EXPECT_LE(failed, 2.0);
  EXPECT_GE(SecondsUntil(
                game.eng, [&] { return game.FailShown(); }, {}, 5),
            0);
  EXPECT_TRUE(game.eng.log().Contains("DrivableArea: left the road"));
}

}  // namespace
}  // namespace bl::test
