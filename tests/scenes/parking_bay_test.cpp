// The parking levels end in a marked bay: standing still with every wheel inside the lines for
// a second wins; half out of it, past it, askew or rolling through does not. A cone touched on
// the way costs a chance, through the real physics.
#include "scenes/parking_bay.h"

#include <gtest/gtest.h>

#include "levels/player_bus_collider.h"
#include "platform/audio.h"
#include "scenes/bus_level_builder.h"
#include "scenes/level_route.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

// One parking position in the bay's own frame: metres to its right and forward from its origin,
// then a turn about the vertical. Being relative, the poses hold whichever way the bay faces.
struct Pose {
  const char* what;
  float across, along, turnDeg;
  bool wins;
};

class StandingInTheBay : public ::testing::TestWithParam<Pose> {};

// Each pose gets a game of its own, so a win in one cannot carry over to the next.
TEST_P(StandingInTheBay, WinsOnlyWithEveryWheelInsideTheLines) {
  const Pose& p = GetParam();
  BusGame g(keys::kBusModeParking, 0);
  auto* bay = g.eng.engine().FindComponent<scenes::ParkingBay>();
  ASSERT_NE(bay, nullptr);
  const Transform& b = bay->transform();
  Transform& bus = g.manager().PlayerBus->transform();
  // The offsets follow the bay's axes, but the 0.3 m lift is straight up in the world, so the bus
  // starts just above the ground and settles onto it.
  bus.SetPositionAndRotation(
      b.position() + b.right() * p.across + b.forward() * p.along + Vec3{0, 0.3f, 0},
      b.rotation() * Quat::AngleAxis(p.turnDeg, Vec3::Up()));
  VehicleControls hold;
  hold.brake = 1;
  // 180 frames are three seconds at 60 a second: time to settle and then stand for the second a
  // win takes.
  for (int i = 0; i < 180; ++i) {
    g.eng.engine().vehicles().overrideControls = hold;
    g.eng.RunFrame();
  }
  EXPECT_EQ(bay->won(), p.wins);
  if (p.wins) {
    // The win is recorded before the level shows as complete, so the game runs on before that is
    // checked.
    g.eng.RunSeconds(5.5);
    EXPECT_TRUE(g.CompleteShown());
  } else {
    EXPECT_FALSE(g.CompleteShown());
  }
}

INSTANTIATE_TEST_SUITE_P(Poses, StandingInTheBay,
                         ::testing::Values(Pose{"centred", 0, 0, 0, true},
                                           Pose{"a little off the middle", 0.5f, 2, 0, true},
                                           Pose{"half over the side line", 2, 0, 0, false},
                                           Pose{"front wheels past the end", 0, 5, 0, false},
                                           Pose{"askew", 0, 0, 30, false}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "half
                           // over the side line" becomes "half_over_the_side_line".
                           std::string n = info.param.what;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

TEST(ParkingBay, RollingThroughTheBayDoesNotWin) {
  BusGame g(keys::kBusModeParking, 0);
  auto* bay = g.eng.engine().FindComponent<scenes::ParkingBay>();
  const Transform& b = bay->transform();
  Transform& bus = g.manager().PlayerBus->transform();
  bus.SetPositionAndRotation(b.position() - b.forward() * 25 + Vec3{0, 0.3f, 0}, b.rotation());
  bool wasInside = false;
  // At 8 km/h, about 2.2 m/s, the 25 m to the bay take some 11 of these 12 seconds.
  for (int i = 0; i < 60 * 12; ++i) {
    VehicleControls c;
    // Throttle only below 8 km/h and never the brake: the bus keeps rolling.
    c.throttle =
        g.manager().PlayerBus->GetComponent<VehicleController>()->speedKmh() < 8 ? 0.4f : 0;
    g.eng.engine().vehicles().overrideControls = c;
    g.eng.RunFrame();
    // Remembered from any frame; without it the test would also pass for a bus that never reached
    // the bay.
    wasInside |= bay->BusInside();
  }
  EXPECT_TRUE(wasInside);
  EXPECT_FALSE(bay->won());
  EXPECT_FALSE(g.CompleteShown());
}

TEST(ParkingBay, ATouchedConeCostsAChance) {
  BusGame g(keys::kBusModeParking, 0);
  Engine& e = g.eng.engine();
  GameObject* cone = e.Find("Cone0");
  ASSERT_NE(cone, nullptr);
  // Straight at the cone from 15 m off.
  const Vec3 at = cone->transform().position();
  // With the cone facing (0, 0, 1), this is (0, 0, -15), and the bus looks along (0, 0, 1), at the
  // cone.
  const Vec3 back = cone->transform().forward() * -15;
  Transform& bus = g.manager().PlayerBus->transform();
  bus.SetPositionAndRotation(at + back + Vec3{0, 0.3f, 0},
                             Quat::LookRotation(Vec3{-back.x, 0, -back.z}.Normalized()));
  const AudioSource& hit = *e.Find("Bus_Collision")->GetComponent<AudioSource>();
  // Stops at the first chance lost, or after six seconds, so later contacts don't blur the counts
  // below.
  for (int i = 0; i < 60 * 6 && g.manager().chances() == 10; ++i) {
    VehicleControls c;
    c.throttle = 0.4f;
    e.vehicles().overrideControls = c;
    g.eng.RunFrame();
  }
  EXPECT_EQ(g.manager().chances(), 9);
  EXPECT_EQ(hit.playCount(), 1);
}

}  // namespace
}  // namespace bl::test
