// The cargo HUD's mini-map: it shows where the guidance arrow's target lies around the truck
// and how far it is, as the truck drives to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "levels/directional_arrow.h"
#include "platform/ui.h"
#include "scenes/cargo_game_scene.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

TEST(CargoMap, ShowsTheArrowsTargetAroundTheTruckAndItsDistance) {
  CargoGame g;
  g.Start(keys::kCargoModeDay, 0);
  Engine& e = g.eng.engine();
  for (int f = 0; f < 600 && !e.Find("MapBg"); ++f) g.eng.RunFrame();  // after the intro
  g.eng.RunFrame();
  GameObject* truck = e.Find(scenes::cargo_objects::Truck);
  auto* arrow = e.Find(scenes::cargo_objects::Arrow)->GetComponent<Directional_Arrow>();
  ASSERT_TRUE(truck && arrow && arrow->target);
  for (int step = 0; step < 3; ++step) {
    const GameObject* dot = e.Find("MapTarget");
    ASSERT_NE(dot, nullptr) << "the target's dot is hidden";
    const Rect map = e.Find("MapBg")->GetComponent<UiRect>()->canvasRect();
    const Rect at = dot->GetComponent<UiRect>()->canvasRect();
    EXPECT_TRUE(at.x >= map.x && at.x + at.width <= map.x + map.width && at.y >= map.y &&
                at.y + at.height <= map.y + map.height);
    Vec3 to = arrow->target->transform().position() - truck->transform().position();
    to.y = 0;
    const std::string shown = e.Find("MapDistance")->GetComponent<UiText>()->text;
    EXPECT_NEAR(std::stof(shown), to.Magnitude(), 1.0f) << shown;
    // Ahead of the truck is up on the map.
    if (Dot(to, truck->transform().forward()) > 20) {
      EXPECT_GT(at.y + at.height / 2, map.y + map.height / 2);
    }
    for (int f = 0; f < 120; ++f) {
      g.pilot.Tick();
      g.eng.RunFrame();
    }
  }
}

}  // namespace
}  // namespace bl::test
