// A level's stops are served in order: only the next stop is armed and the arrow points at it;
// a bus that skips the pick-up and drives into the final drop-off gets nothing for it.
#include <gtest/gtest.h>

#include "levels/directional_arrow.h"
#include "levels/passenger_stops.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/bus_level_builder.h"
#include "scenes/level_route.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

bool Armed(GameObject& stop) {
  return stop.GetComponent<BoxCollider>()->enabled() &&
         stop.GetComponent<MeshRenderer>()->enabled() && stop.child(0)->activeSelf();
}

TEST(StopOrder, OnlyTheNextStopIsArmedAndTheArrowPointsAtIt) {
  BusGame g(keys::kBusModeNight, 3);  // a pick-up, a drop-off on the way, the final drop-off
  Engine& e = g.eng.engine();
  GameObject* pick = e.Find("PickStop0");
  GameObject* mid = e.Find("DropStop0");
  GameObject* last = e.Find("DropStop1");
  ASSERT_TRUE(pick && mid && last);
  g.eng.RunSeconds(1);
  EXPECT_TRUE(Armed(*pick));
  EXPECT_FALSE(Armed(*mid));
  EXPECT_FALSE(Armed(*last));
  auto* arrow = e.Find("Directional_Arrow")->GetComponent<Directional_Arrow>();
  EXPECT_EQ(arrow->target.get(), pick);
  // Once the pick-up is served, the drop-off on the way is next.
  while (pick->activeSelf() && g.eng.time().time() < 120) {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  g.eng.RunFrame();
  ASSERT_FALSE(pick->activeSelf());
  EXPECT_TRUE(Armed(*mid));
  EXPECT_FALSE(Armed(*last));
  EXPECT_EQ(arrow->target.get(), mid);
}

TEST(StopOrder, SkippingThePickUpTheFinalDropOffPaysNothing) {
  BusGame g(keys::kBusModeNight, 0);  // one pick-up, the final drop-off
  Engine& e = g.eng.engine();
  auto* route = e.FindComponent<scenes::LevelRoute>();
  GameObject* last = e.Find("DropStop0");
  ASSERT_NE(last, nullptr);
  // Put the bus on the lane 40 m before the final stop, past the pick-up, and roll into it.
  const scenes::LanePose at = scenes::PoseAt(*route->lane, route->endS - 40);
  Transform& bus = g.manager().PlayerBus->transform();
  bus.SetPositionAndRotation(at.position + Vec3{0, 0.3f, 0}, at.rotation);
  g.eng.RunFrames(10);
  const double end = g.eng.time().time() + 25;
  while (g.eng.time().time() < end) {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  EXPECT_GT(route->lane->Project(bus.position()), route->endS - 5) << "never got there";
  EXPECT_FALSE(g.CompleteShown());
  EXPECT_TRUE(last->activeSelf());
  EXPECT_FALSE(g.manager().PlayerBus->GetComponent<RigidBody>()->isKinematic())
      << "held for a drop-off nobody rides to";
  EXPECT_EQ(g.eng.store().GetInt(keys::TotalCoins), 0);
}

}  // namespace
}  // namespace bl::test
