/*
 * Checks how the points of a cargo route hand over to one another, in a built cargo scene with a
 * simulated clock. The fixture runs past the intro; each test then places points relative to the
 * arrow on the truck and moves time around the distance checks, which come every 1.5 s from a
 * point's activation. A point that hands on is destroyed, so tests hold it in a Ref and read an
 * empty Ref as passed. The next object's active flag, the arrow's target and the controller's
 * panels supply the other evidence.
 */
#include "cargo/cargo_points.h"

#include <gtest/gtest.h>

#include "tests/cargo/cargo_scene.h"

namespace bl::test {
namespace {

class CargoPointsTest : public CargoScene {
 protected:
  void SetUp() override {
    Build();
    eng.RunSeconds(5);  // past the intro: the truck is driving
    truckCollider = &truck->AddComponent<BoxCollider>();
  }

  Vec3 ArrowPos() const { return arrowObj->transform().position(); }

  // Moves the truck so that the arrow stands at `p`.
  void PutArrowAt(Vec3 p) {
    // The arrow is a child of the truck, so shifting the truck by the arrow's missing distance
    // lands the arrow on `p`. With the truck at (100, 0, 0) and the arrow at (100, 3, 0), p =
    // (140, 3, 0) moves the truck to (140, 0, 0).
    truck->transform().SetPosition(truck->transform().position() + p - ArrowPos());
  }

  GameObject& Marker(const char* name, bool active) {
    GameObject& o = eng.CreateObject(name);
    o.SetActive(active);
    return o;
  }

  template <class T>
  T& Point(const char* name, Vec3 pos, GameObject* next, bool active = true) {
    // The returned reference dangles once the point hands on and is destroyed; callers keep it in
    // a Ref.
    GameObject& o = eng.CreateObject(name);
    o.transform().SetPosition(pos);
    o.SetActive(false);  // fields first, then the set-up that starts the check
    T& p = o.AddComponent<T>();
    p.Arrow = arrow;
    p.NextCheck = next;
    o.SetActive(active);
    return p;
  }

  Ref<BoxCollider> truckCollider;
};

// ------------------------------------------------------------------------------ CargoPoint

class CargoPointReachTest : public CargoPointsTest,
                            public ::testing::WithParamInterface<std::pair<float, bool>> {};

// Both cases share one timeline: 1.4 s and 1.6 s bracket the first check at 1.5 s. The boundary is
// inclusive, so 15.0 passes and 15.01 does not.
TEST_P(CargoPointReachTest, TheArrivalCheckCountsFifteenUnitsOrLessAtEachCheck) {
  const auto [distance, arrives] = GetParam();
  GameObject& next = Marker("Route1", false);
  Ref<CargoPoint> point =
      &Point<CargoPoint>("LoadingPoint", ArrowPos() + Vec3{distance, 0, 0}, &next);

  eng.RunSeconds(1.4);  // before the first check nothing happens, even within reach
  EXPECT_TRUE(point);
  EXPECT_FALSE(next.activeSelf());

  eng.RunSeconds(0.2);
  EXPECT_EQ(!point, arrives);
  EXPECT_EQ(next.activeSelf(), arrives);
  EXPECT_EQ(arrow->target == &next, arrives);
  EXPECT_EQ(On(SelectCargoItemIns), arrives);  // the cargo choice is on its way
  EXPECT_EQ(body->linearDrag, arrives ? Game_Controller::kStopDrag : 0.0f);

  // Six more seconds cover the checks at 3.0, 4.5, 6.0 and 7.5 s, and also the 3 s wait after an
  // arrival that ends with CargoPenal open.
  eng.RunSeconds(6);  // later checks change nothing for a truck standing still
  EXPECT_EQ(!point, arrives);
  EXPECT_EQ(On(CargoPenal), arrives);
}

INSTANTIATE_TEST_SUITE_P(Boundary, CargoPointReachTest,
                         ::testing::Values(std::pair{15.0f, true}, std::pair{15.01f, false}));

TEST_F(CargoPointsTest, ATruckPassingThroughTheCircleBetweenTwoChecksIsNotNoticed) {
  const Vec3 away = ArrowPos();
  const Vec3 at = away + Vec3{40, 0, 0};
  GameObject& next = Marker("Route1", false);
  Ref<CargoPoint> point = &Point<CargoPoint>("LoadingPoint", at, &next);

  // The arrow is inside the circle from 0.5 s to 1.0 s, between activation and the first check.
  eng.RunSeconds(0.5);
  PutArrowAt(at);
  eng.RunSeconds(0.5);
  PutArrowAt(away);
  eng.RunSeconds(2.2);  // the checks at 1.5 s and 3.0 s find the arrow 40 units off
  EXPECT_TRUE(point);
  EXPECT_FALSE(next.activeSelf());

  // The clock stands at 3.2 s here, so the next 1.5 s contain the check at 4.5 s, which finds the
  // arrow 14 units away.
  PutArrowAt(at + Vec3{0, 0, 14});
  eng.RunSeconds(1.5);
  EXPECT_FALSE(point);
  EXPECT_TRUE(next.activeSelf());
}

TEST_F(CargoPointsTest, ALoadingPointWithoutANextTargetRemovesTheArrowAndOpensNoChoice) {
  Ref<CargoPoint> point = &Point<CargoPoint>("LoadingPoint", ArrowPos(), nullptr);
  eng.RunSeconds(1.6);
  EXPECT_FALSE(point);
  EXPECT_FALSE(arrowObj);
  EXPECT_FALSE(On(SelectCargoItemIns));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(CargoPointsTest, DrivingThroughTheTriggerHandsOnWithoutTheCargoChoice) {
  GameObject& next = Marker("Route1", false);
  Ref<CargoPoint> point = &Point<CargoPoint>("LoadingPoint", ArrowPos() + Vec3{100, 0, 0}, &next);
  // At 100 units the distance check cannot pass, so the hand-over seen here comes from the trigger
  // alone. The point itself is gone after the next frame.
  point->OnTriggerEntered(*truckCollider);
  EXPECT_TRUE(next.activeSelf());
  EXPECT_TRUE(arrow->target == &next);
  eng.RunFrame();
  EXPECT_FALSE(point);
  eng.RunSeconds(5);
  EXPECT_FALSE(On(SelectCargoItemIns));
  EXPECT_FALSE(On(CargoPenal));
}

TEST_F(CargoPointsTest, TheTriggerOfAPointWithoutNextLeavesTheArrowAndIgnoresOtherTags) {
  Ref<CargoPoint> point = &Point<CargoPoint>("LoadingPoint", ArrowPos() + Vec3{100, 0, 0}, nullptr);
  GameObject& car = eng.CreateObject("Car");
  car.SetTag("IaCar");
  point->OnTriggerEntered(car.AddComponent<BoxCollider>());
  eng.RunFrame();
  EXPECT_TRUE(point);

  // Unlike an arrival by distance, the trigger path of a point without a next target keeps the
  // arrow alive.
  point->OnTriggerEntered(*truckCollider);
  eng.RunFrame();
  EXPECT_FALSE(point);
  EXPECT_TRUE(arrowObj);
}

TEST_F(CargoPointsTest, OnceTheArrowIsGoneTheCheckEndsAndThePointStays) {
  GameObject& next = Marker("Route1", false);
  Ref<CargoPoint> point = &Point<CargoPoint>("LoadingPoint", ArrowPos(), &next);
  Destroy(arrowObj.get());
  // Covers the checks due at 1.5 s and 3.0 s, both without an arrow to measure from.
  eng.RunSeconds(3.1);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->RunningSequenceCount("ChechDistance"), 0);
  EXPECT_FALSE(next.activeSelf());
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// -------------------------------------------------------------------------- NextCheckPoint

TEST_F(CargoPointsTest, ACheckpointHandsOnWithItsFadeAndTheNextStartsCheckingWhenActivated) {
  GameObject& last = Marker("Route3", false);
  // The second checkpoint lies within reach already; it still waits 1.5 s after activation.
  Ref<NextCheckPoint> second =
      &Point<NextCheckPoint>("Route2", ArrowPos() + Vec3{0, 0, 5}, &last, false);
  Ref<NextCheckPoint> first = &Point<NextCheckPoint>("Route1", ArrowPos(), &second->gameObject());

  eng.RunSeconds(1.6);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->gameObject().activeSelf());
  EXPECT_TRUE(arrow->target == &second->gameObject());
  EXPECT_TRUE(On(CheckPointFade));

  // Cleared by hand so that the later expectation proves a second fade. The second point became
  // active at 1.5 s, so its check falls at 3.0 s, between the stops at 2.9 s and 3.2 s.
  CheckPointFade->SetActive(false);
  eng.RunSeconds(1.3);
  EXPECT_TRUE(second);
  eng.RunSeconds(0.3);
  EXPECT_FALSE(second);
  EXPECT_TRUE(last.activeSelf());
  EXPECT_TRUE(On(CheckPointFade));
  EXPECT_FALSE(On(CompleteNotice));
}

TEST_F(CargoPointsTest, TheLastCheckpointCompletesTheMissionAndThenRemovesTheArrow) {
  Ref<NextCheckPoint> last =
      &Point<NextCheckPoint>("RouteEnd", ArrowPos() + Vec3{0, 0, 15}, nullptr);
  // The store starts empty and the level is 0, so the balance equals one reward: 230 + 89 = 319.
  // It is paid on arrival, while CompletePanel needs another 3 s.
  eng.RunSeconds(1.6);
  EXPECT_FALSE(last);
  EXPECT_FALSE(arrowObj);
  EXPECT_TRUE(On(CompleteNotice));
  EXPECT_EQ(eng.store().GetInt(keys::TotalCoins), 319);
  eng.RunSeconds(3.1);
  EXPECT_TRUE(On(CompletePanel));
}

TEST_F(CargoPointsTest, ACheckpointIsNeverPassedByDrivingThroughIt) {
  GameObject& next = Marker("Route2", false);
  // 60 units keep the checks at 1.5 s and 3.0 s from passing, so a hand-over could only come from
  // the trigger call.
  Ref<NextCheckPoint> cp = &Point<NextCheckPoint>("Route1", ArrowPos() + Vec3{60, 0, 0}, &next);
  static_cast<Component&>(*cp).OnTriggerEntered(*truckCollider);
  eng.RunSeconds(4);
  EXPECT_TRUE(cp);
  EXPECT_FALSE(next.activeSelf());
}

}  // namespace
}  // namespace bl::test
