// Dashboard buttons: the indicator table, listeners, the buttons' own look, and the others.
#include <gtest/gtest.h>

#include "tests/runtime/physics_test_scene.h"

namespace bl::test {
namespace {

using I = IndicatorState;
using T = DashboardButtonType;

// The bus is the player's vehicle, the one a button works on when it names none itself.
class Dashboard : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = &MakeVehicle(eng, "Bus", VehicleTuning::Bus());
    eng.RunFrame();
  }
  DashboardButton& Button(T type) {
    auto& b = eng.CreateObject("Button").AddComponent<DashboardButton>();
    b.type = type;
    return b;
  }

  TestEngine eng;
  VehicleController* bus = nullptr;
};

TEST_F(Dashboard, IndicatorAndHazardButtonsSwitchThePlayersIndicatorState) {
  struct Case {
    T button;
    I before, after;
  };
  // Every button meets every state. A button whose own state is showing switches it off; otherwise
  // it sets its own state, whatever was on. So left pressed during hazard gives Left, not Off.
  const Case cases[] = {
      {T::LeftIndicator, I::Left, I::Off},
      {T::LeftIndicator, I::Off, I::Left},
      {T::LeftIndicator, I::Right, I::Left},
      {T::LeftIndicator, I::All, I::Left},
      {T::RightIndicator, I::Right, I::Off},
      {T::RightIndicator, I::Off, I::Right},
      {T::RightIndicator, I::Left, I::Right},
      {T::RightIndicator, I::All, I::Right},
      {T::Hazard, I::All, I::Off},
      {T::Hazard, I::Off, I::All},
      {T::Hazard, I::Left, I::All},
      {T::Hazard, I::Right, I::All},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << int(c.button) << " from " << int(c.before));
    DashboardButton& b = Button(c.button);
    struct Seen {
      T type;
      I before, after, vehicleState;
    };
    std::vector<Seen> seen;
    // The listener refers to this pass's seen list, so the button must not be clicked after the
    // pass ends; each pass makes a new button for that reason too.
    b.onClicked.push_back([&](T type, I before, I after) {
      // The vehicle's state is read inside the call, which shows whether the change came before
      // the listeners or after them.
      seen.push_back({type, before, after, bus->indicator});
    });
    bus->indicator = c.before;
    b.Click();
    EXPECT_EQ(bus->indicator, c.after);
    // ASSERT, because seen[0] is read next and an empty list would be read out of bounds.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, c.button);
    EXPECT_EQ(seen[0].before, c.before);
    EXPECT_EQ(seen[0].after, c.after);
    EXPECT_EQ(seen[0].vehicleState, c.after) << "listeners run after the change";
    EXPECT_EQ(b.lit(), c.after != I::Off);
  }
}

TEST_F(Dashboard, HazardPressedTwiceWhileTheLeftIndicatorIsOnGoesToAllThenOff) {
  DashboardButton& hazard = Button(T::Hazard);
  DashboardButton& left = Button(T::LeftIndicator);
  left.Click();
  ASSERT_EQ(bus->indicator, I::Left);
  hazard.OnPointerClick({});
  // Hazard replaces Left and does not remember it, so the second press ends at Off and not back at
  // Left.
  EXPECT_EQ(bus->indicator, I::All);
  EXPECT_TRUE(hazard.lit());
  hazard.OnPointerClick({});
  EXPECT_EQ(bus->indicator, I::Off);
  EXPECT_FALSE(hazard.lit());
}

TEST_F(Dashboard, EngineAndLightsButtonsToggleTheirStateAndLook) {
  DashboardButton& engine = Button(T::Engine);
  DashboardButton& lights = Button(T::Lights);
  // The engine is already running at the start, so the first click stops it; the lights start off.
  engine.Click();
  EXPECT_FALSE(bus->engineOn());
  EXPECT_FALSE(engine.lit());
  engine.Click();
  EXPECT_TRUE(bus->engineOn());
  EXPECT_TRUE(engine.lit());
  lights.Click();
  EXPECT_TRUE(bus->lightsOn);
  EXPECT_TRUE(lights.lit());
  EXPECT_EQ(bus->indicator, I::Off);
}

TEST_F(Dashboard, TheCameraButtonStepsTheFollowCamerasFraming) {
  auto& cam = eng.CreateObject("DriveCam").AddComponent<FollowCamera>();
  cam.target = &bus->gameObject();
  DashboardButton& b = Button(T::Camera);
  std::vector<int> framings;
  std::vector<float> distances;
  for (int i = 0; i < 4; ++i) {
    b.Click();
    framings.push_back(cam.framing());
    // ChasePoint gives the place the framing asks for, so the distances are right without running
    // frames for the camera to travel there.
    distances.push_back((cam.ChasePoint() - bus->transform().position()).Magnitude());
  }
  // Framing starts at 0 and wraps after 2, so four clicks give 1, 2, 0, 1. The distances at
  // indexes 0, 1 and 2 therefore belong to framings 1, 2 and 0.
  EXPECT_EQ(framings, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_GT(distances[0], distances[2]);  // high and far, then close, then the chase
  EXPECT_GT(distances[2], distances[1]);
  // The chase settings of its own (the tunnel's) stay; the framing goes on from there.
  cam.chaseDistanceM = 20;
  b.Click();
  EXPECT_EQ(cam.framing(), 2);
  EXPECT_EQ(cam.chaseDistanceM, 20);
}

TEST_F(Dashboard, AButtonNamesItsVehicleOrFallsBackToThePlayers) {
  // The last argument keeps this car from being the player's, so only naming it can make the
  // button reach it.
  VehicleController& other = MakeVehicle(eng, "Other", VehicleTuning::Car(), {20, 0, 0}, 0, false);
  DashboardButton& b = Button(T::Lights);
  b.vehicle = &other;
  b.Click();
  EXPECT_TRUE(other.lightsOn);
  EXPECT_FALSE(bus->lightsOn);
  // With the reference cleared the same button goes back to the player's bus on its next click.
  b.vehicle.reset();
  b.Click();
  EXPECT_TRUE(bus->lightsOn);
}

// Made without the fixture, whose bus would be found as the fallback. Listeners hear only of a
// click that reached a vehicle, so the count stays 0.
TEST(DashboardAlone, WithNoVehicleAClickLogsAndChangesNothing) {
  TestEngine eng;
  auto& b = eng.CreateObject("Hazard").AddComponent<DashboardButton>();
  int calls = 0;
  b.onClicked.push_back([&](T, I, I) { ++calls; });
  b.Click();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(eng.LogHas("no vehicle to control"));
}

}  // namespace
}  // namespace bl::test
