// The guidance arrow, the checkpoint chain and traffic hits.
#include "levels/checkpoints.h"

#include <gtest/gtest.h>

#include "levels/directional_arrow.h"
#include "tests/levels/bus_level_fixture.h"

namespace bl::test {
namespace {

constexpr int kCheckFrames = 90;  // 1.5 s at 60 frames a second

// The arrow hangs four units above the bus as its child, so it travels wherever the bus goes.
// Checkpoints placed relative to ArrowPos() therefore have a known distance to it, wherever the
// level puts the bus.
class Checkpoints : public ::testing::Test {
 protected:
  BusLevel lvl;
  Ref<Directional_Arrow> arrow;

  Checkpoints() {
    GameObject& a = lvl.Spawn("Arrow", lvl.bus.get());
    a.transform().SetLocalPosition({0, 4, 0});
    arrow = &a.AddComponent<Directional_Arrow>();
    // Activation starts the arrow's 0.3 second wait. No frame runs before the test body, so a
    // checkpoint made there starts its own timer at the same moment.
    lvl.Activate(a);
  }

  // Inactive unless `active`; chained to `next` when given.
  NextCheckpoint& Checkpoint(const char* name, Vec3 pos, GameObject* next, bool active) {
    GameObject& c = lvl.Spawn(name);
    c.transform().SetPosition(pos);  // no volume: the tests call the trigger handler themselves
    auto& cp = c.AddComponent<NextCheckpoint>();
    cp.NextCheck = next;
    cp.Arrow = arrow;
    // Activated last, so the next checkpoint and the arrow are already wired when the component is
    // set up.
    if (active) lvl.Activate(c);
    return cp;
  }
  Vec3 ArrowPos() { return arrow->transform().position(); }
};

TEST_F(Checkpoints, TheArrowAimsAtTheObjectNamedCheckpointAfterPointThreeSeconds) {
  NextCheckpoint& first = Checkpoint("Checkpoint", {40, 0, 40}, nullptr, true);
  // At 17 frames the clock stands at 17/60 = 0.283 s and at 19 frames at 0.317 s. Frame 18 falls
  // exactly on 0.3 s, where rounding could decide, so nothing is asserted there.
  lvl.eng.RunFrames(17);  // 0.283 s since the arrow's set-up
  EXPECT_FALSE(arrow->targetSet());
  EXPECT_FALSE(arrow->target.valid());
  Quat before = arrow->transform().rotation();
  lvl.eng.RunFrames(2);
  EXPECT_TRUE(arrow->targetSet());
  EXPECT_EQ(arrow->target.get(), &first.gameObject());
  // One more frame lets the arrow turn with its target known before the aim is measured.
  lvl.eng.RunFrame();
  // Measured from the arrow's present position, since the bus below it may have moved. A dot
  // product above 0.9999 allows an error of about 0.8 degrees.
  Vec3 toTarget = (Vec3{40, 0, 40} - ArrowPos()).Normalized();
  EXPECT_GT(Dot(arrow->transform().forward(), toTarget), 0.9999f);
  EXPECT_NE(arrow->transform().rotation(), before);
}

TEST_F(Checkpoints, ACheckpointWithinReachIsRecognisedAtTheFirstCheckNotEarlier) {
  GameObject& second = lvl.Spawn("Checkpoint2");
  NextCheckpoint& first = Checkpoint("Checkpoint", ArrowPos() + Vec3{0, 0, 10}, &second, true);
  // The checkpoint destroys its own object when recognised, so this tracked reference is what may
  // still be asked afterwards; `first` would dangle.
  Ref<GameObject> firstObj = &first.gameObject();

  lvl.eng.RunFrames(kCheckFrames - 1);
  EXPECT_TRUE(firstObj.valid());
  EXPECT_FALSE(second.activeSelf());
  EXPECT_FALSE(lvl.fade->activeSelf());

  // Frame 90 completes the 1.5 s. Removing the checkpoint, activating the next, retargeting the
  // arrow and showing the effect must all have happened by its end.
  lvl.eng.RunFrame();
  EXPECT_FALSE(firstObj.valid());
  EXPECT_TRUE(second.activeSelf());
  EXPECT_EQ(arrow->target.get(), &second);
  EXPECT_TRUE(lvl.fade->activeSelf());
  EXPECT_TRUE(arrow.valid());
}

TEST_F(Checkpoints, ExactlyFifteenUnitsAwayIsWithinReach) {
  // The arrow rides on the bus, so a small drop of the body would change the distance and miss the
  // exact boundary.
  lvl.busBody->SetKinematic(true);  // not even settling on its springs
  NextCheckpoint& last = Checkpoint("Checkpoint", ArrowPos() + Vec3{15, 0, 0}, nullptr, true);
  Ref<GameObject> obj = &last.gameObject();
  lvl.eng.RunFrames(kCheckFrames);
  EXPECT_FALSE(obj.valid());
}

TEST_F(Checkpoints, AFarCheckpointKeepsCheckingEveryOneAndAHalfSeconds) {
  GameObject& second = lvl.Spawn("Checkpoint2");
  NextCheckpoint& first = Checkpoint("Checkpoint", ArrowPos() + Vec3{0, 0, 15.5f}, &second, true);
  // Four intervals pass with the checkpoint 15.5 units off, just beyond the reach of 15, so each
  // check fails and the next one has to follow it.
  lvl.eng.RunFrames(4 * kCheckFrames);
  EXPECT_TRUE(first.gameObject().activeSelf());
  EXPECT_EQ(first.RunningSequenceCount("ChechDistance"), 1) << "one check at a time, not more";

  // The arrow moves along with the bus, which cuts the distance from 15.5 to about 5.5 units. One
  // further interval is enough to contain the next check.
  lvl.bus->transform().SetPosition(lvl.bus->transform().position() + Vec3{0, 0, 10});
  Ref<GameObject> obj = &first.gameObject();
  lvl.eng.RunFrames(kCheckFrames);
  EXPECT_FALSE(obj.valid());
  EXPECT_TRUE(second.activeSelf());
}

TEST_F(Checkpoints, TheChainHandsTheArrowOnAndTheLastCheckpointRemovesIt) {
  // Built from last to first, because each checkpoint needs the object of the one after it. The
  // three share one spot within reach, so each takes a full interval from its own activation and
  // the chain advances once per 90 frames.
  GameObject& third =
      Checkpoint("Checkpoint3", ArrowPos() + Vec3{0, 0, 5}, nullptr, false).gameObject();
  GameObject& second =
      Checkpoint("Checkpoint2", ArrowPos() + Vec3{0, 0, 5}, &third, false).gameObject();
  Checkpoint("Checkpoint", ArrowPos() + Vec3{0, 0, 5}, &second, true);
  Ref<GameObject> arrowObj = &arrow->gameObject();

  lvl.eng.RunFrames(kCheckFrames);
  EXPECT_EQ(arrow->target.get(), &second);
  lvl.fade->SetActive(false);  // the effect hides itself in the game
  lvl.eng.RunFrames(kCheckFrames);
  EXPECT_EQ(arrow->target.get(), &third);
  EXPECT_TRUE(lvl.fade->activeSelf());
  // Hidden again so that the final assertion on the effect can tell whether the last checkpoint
  // showed it.
  lvl.fade->SetActive(false);
  Ref<GameObject> thirdRef = &third;
  lvl.eng.RunFrames(kCheckFrames);
  EXPECT_FALSE(arrowObj.valid());
  EXPECT_FALSE(thirdRef.valid());
  EXPECT_FALSE(lvl.fade->activeSelf()) << "the last checkpoint shows no effect";
  EXPECT_FALSE(lvl.completePanel->activeSelf()) << "nor ends the level";
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

TEST_F(Checkpoints, WithTheArrowGoneACheckpointStaysAndStopsChecking) {
  // At distance zero this checkpoint would be recognised at its first check if the arrow still
  // existed.
  NextCheckpoint& cp = Checkpoint("Checkpoint", ArrowPos(), nullptr, true);
  Destroy(&arrow->gameObject());
  lvl.eng.RunFrames(3 * kCheckFrames);
  EXPECT_TRUE(cp.gameObject().activeSelf());
  // Zero running sequences means the check ended for good instead of waiting for another interval.
  EXPECT_EQ(cp.RunningSequenceCount("ChechDistance"), 0);
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

TEST_F(Checkpoints, TheBusDrivingThroughStartsOneMoreCheck) {
  // Forty units is out of reach and no frames run, so the count changes through the trigger
  // handler alone: traffic leaves it at one, the bus raises it to two.
  NextCheckpoint& cp = Checkpoint("Checkpoint", ArrowPos() + Vec3{0, 0, 40}, nullptr, true);
  cp.OnTriggerEntered(lvl.Volume("Car", "Traffic"));
  EXPECT_EQ(cp.RunningSequenceCount("ChechDistance"), 1);
  cp.OnTriggerEntered(*lvl.busCollider);
  EXPECT_EQ(cp.RunningSequenceCount("ChechDistance"), 2);
}

// ---------------------------------------------------------------------------------- traffic

TEST_F(Checkpoints, EveryTrafficCarTouchedCostsAChanceAndPlaysTheHitSound) {
  // Each car has its own component but they share the manager's chances, so one touch each takes
  // 10 down to 8.
  auto& carA = lvl.scene->CreateObject("CarA").AddComponent<Traffic_car_Collision>();
  auto& carB = lvl.scene->CreateObject("CarB").AddComponent<Traffic_car_Collision>();
  carA.OnTriggerEntered(*lvl.busCollider);
  carB.OnTriggerEntered(*lvl.busCollider);
  EXPECT_EQ(lvl.Chances(), 8);
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 2);
  EXPECT_TRUE(lvl.redFade->activeSelf());

  carA.OnTriggerEntered(lvl.Volume("OtherCar", "Traffic"));
  EXPECT_EQ(lvl.Chances(), 8) << "only the bus counts";
}

TEST_F(Checkpoints, TrafficHitsStillCountAfterTheLevelIsWonAndCanFailIt) {
  lvl.manager->LevelComplete();
  auto& car = lvl.scene->CreateObject("Car").AddComponent<Traffic_car_Collision>();
  for (int i = 0; i < 10; ++i) car.OnTriggerEntered(*lvl.busCollider);
  // Ten hits leave 1 and not 0: the first nine count 10 down to 1, and the tenth fails the level
  // without lowering the number.
  EXPECT_EQ(lvl.Chances(), 1);
  EXPECT_TRUE(lvl.failPanel->activeSelf());
}

}  // namespace
}  // namespace bl::test
