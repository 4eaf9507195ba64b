// A level's destination sign is on the body model of every bus that runs, also of one switched
// on later and of one whose body model was made anew.
#include <gtest/gtest.h>

#include "platform/render.h"
#include "scenes/bus_vehicle_builder.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

TEST(DestinationSign, ShowsOnTheBodyOfEveryBusThatRunsWhateverBodyItHasNow) {
  TestEngine eng;
  GameObject& first = eng.CreateObject("Bus0");
  GameObject& second = eng.CreateObject("Bus1");
  const MaterialRef paint = MakeMaterial("Paint", {1, 1, 1, 1});
  first.AddComponent<MeshRenderer>().SetMaterial(paint);
  second.AddComponent<MeshRenderer>().SetMaterial(paint);
  second.SetActive(false);
  GameObject& level = eng.CreateObject("Level");
  auto& sign = level.AddComponent<scenes::DestinationSign>();
  sign.sign = MakeMaterial("Sign", {1, 1, 0, 1});
  sign.buses = {&first, &second};
  auto shows = [&](GameObject& bus) {
    const MeshRenderer* body = bus.GetComponent<MeshRenderer>();
    return body && body->materials.size() == 3 && body->materials[2] == sign.sign &&
           body->materials[0] == paint;
  };
  eng.RunFrame();
  EXPECT_TRUE(shows(first));
  EXPECT_FALSE(shows(second));  // not running
  second.SetActive(true);
  eng.RunFrame();
  EXPECT_TRUE(shows(second));
  // The first bus's body made anew: its new model takes the sign in the next frame.
  Destroy(first.GetComponent<MeshRenderer>());
  eng.RunFrame();
  first.AddComponent<MeshRenderer>().SetMaterial(paint);
  EXPECT_FALSE(shows(first));
  eng.RunFrame();
  EXPECT_TRUE(shows(first));
  // A sign changed by the level reaches every running bus.
  sign.sign = MakeMaterial("OtherSign", {0, 1, 1, 1});
  eng.RunFrame();
  EXPECT_TRUE(shows(first));
  EXPECT_TRUE(shows(second));
}

}  // namespace
}  // namespace bl::test
