// The bus's trigger dispatch and its stop, grace-period and finish sequences.
#include <gtest/gtest.h>

#include "tests/levels/bus_level_fixture.h"
#include "tests/support/recording_component.h"

namespace bl::test {
namespace {

// Lets the tests stop one frame short of a delay: 5 * 60 - 1 is frame 299 and the next one
// completes five seconds.
constexpr int kFramesPerSecond = 60;

// Touch passes a collider straight to the bus's handler, with no physics contact involved.
// Whatever the handler does at once can therefore be checked on the next line, and later effects
// need frames to run.
class BusTriggers : public ::testing::Test {
 protected:
  BusLevel lvl;
  void Touch(Collider& c) { lvl.handler->OnTriggerEntered(c); }
};

TEST_F(BusTriggers, AParkingObstacleCostsOneChanceThenNothingForFiveSeconds) {
  lvl.manager->IsParkingMode = true;
  // Two separate obstacles show that the grace period covers the bus and isn't kept per obstacle.
  BoxCollider& cone = lvl.Volume("Cone", "Col");
  BoxCollider& wall = lvl.Volume("Wall", "Col");

  Touch(cone);
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 1);
  EXPECT_EQ(lvl.Chances(), 9);
  EXPECT_TRUE(lvl.notice->activeSelf());
  EXPECT_TRUE(lvl.redFade->activeSelf());
  // The grace period works by switching the parking mode off, so later obstacles are ignored the
  // same way as outside that mode. The sequence switches it on again after five seconds.
  EXPECT_FALSE(lvl.manager->IsParkingMode);

  Touch(wall);  // inside the grace period
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 1);
  EXPECT_EQ(lvl.Chances(), 9);

  lvl.eng.RunFrames(5 * kFramesPerSecond - 1);
  // This touch on frame 299 costs nothing and must not restart the period either, since the mode
  // returns on the very next frame.
  Touch(wall);
  EXPECT_EQ(lvl.Chances(), 9) << "one frame before the 5 s are over";
  EXPECT_TRUE(lvl.notice->activeSelf());

  lvl.eng.RunFrame();
  EXPECT_TRUE(lvl.manager->IsParkingMode);
  EXPECT_FALSE(lvl.notice->activeSelf());
  Touch(wall);
  // Going from 10, the first obstacle left 9 and this one leaves 8; the two touches in between
  // cost nothing.
  EXPECT_EQ(lvl.Chances(), 8);
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 2);
}

TEST_F(BusTriggers, AnObstacleOutsideTheParkingModeHasNoEffect) {
  ASSERT_FALSE(lvl.manager->IsParkingMode);
  Touch(lvl.Volume("Cone", "Col"));
  lvl.eng.RunFrame();
  EXPECT_EQ(lvl.Plays("Bus_Collision"), 0);
  EXPECT_EQ(lvl.Chances(), 10);
  EXPECT_FALSE(lvl.notice->activeSelf());
  // The sequence isn't started at all, so it can't switch the parking mode on five seconds later.
  EXPECT_EQ(lvl.handler->RunningSequenceCount("BusCollisionActivation"), 0);
}

TEST_F(BusTriggers, ACheckpointMarkerOnlyWritesItsLogLine) {
  Touch(lvl.Volume("Marker", "chk"));
  lvl.eng.RunFrame();
  // The log line is the only trace: chances, bus and both panels stay as they were.
  EXPECT_EQ(lvl.eng.log().Count("Checkpoint Trigger"), 1u);
  EXPECT_EQ(lvl.Chances(), 10);
  EXPECT_TRUE(lvl.Free());
  EXPECT_FALSE(lvl.completePanel->activeSelf());
  EXPECT_FALSE(lvl.failPanel->activeSelf());
}

TEST_F(BusTriggers, AFailZoneFailsTheLevelAtOnce) {
  // No frame runs before the checks, so the failure must take effect inside the trigger call.
  Touch(lvl.Volume("Water", "Fail"));
  EXPECT_TRUE(lvl.failPanel->activeSelf());
  EXPECT_FALSE(lvl.hud->activeSelf());
}

TEST_F(BusTriggers, VolumesWithOtherTagsAreLeftToTheirOwnComponents) {
  // Stops and traffic react through their own scripts. If the bus handler acted on them too, a
  // single contact would be handled twice.
  Touch(lvl.Volume("Stop", "Untagged"));
  Touch(lvl.Volume("Car", "Traffic"));
  lvl.eng.RunFrame();
  EXPECT_EQ(lvl.Chances(), 10);
  EXPECT_TRUE(lvl.Free());
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

TEST_F(BusTriggers, TheFinishLineIsRemovedOnEntrySoItCountsOnce) {
  BoxCollider& finish = lvl.Volume("FinishLine", "Finish");
  // The reference is taken before the touch and goes invalid when the object is removed, so the
  // test can ask about the line without using a dead collider.
  Ref<GameObject> line = &finish.gameObject();
  Touch(finish);
  lvl.eng.RunFrame();
  EXPECT_FALSE(line.valid());
  // The win sequence runs on the bus's handler and therefore outlives the finish line that started
  // it.
  EXPECT_EQ(lvl.handler->RunningSequenceCount("CheckPointRaceWin"), 1);
}

TEST_F(BusTriggers, TheFinishHoldsBothPedalsForExactlyFiveSecondsThenCompletesTheLevel) {
  Touch(lvl.Volume("FinishLine", "Finish"));
  EXPECT_EQ(lvl.allControls->transform().localScale(), Vec3::Zero());
  EXPECT_TRUE(lvl.allControls->activeSelf()) << "the controls vanish but stay active";
  EXPECT_TRUE(lvl.endCam->activeSelf());
  EXPECT_FALSE(lvl.driveCam->activeSelf());
  EXPECT_TRUE(lvl.fireworks->activeSelf());
  EXPECT_EQ(lvl.borderAnim->currentState(), "UIBorderIn");

  for (int frame = 1; frame <= 5 * kFramesPerSecond; ++frame) {
    lvl.eng.RunFrame();
    // Both pedals must read as held after every frame, including the 300th, so a hold applied just
    // once and then lost would fail here.
    ASSERT_TRUE(lvl.brake->held() && lvl.reverse->held()) << "frame " << frame;
    // The last frame is left out because the level is completed during it: frame 299 still shows
    // fireworks and no panel, frame 300 the reverse.
    if (frame < 5 * kFramesPerSecond) {
      ASSERT_FALSE(lvl.completePanel->activeSelf()) << "frame " << frame;
      ASSERT_TRUE(lvl.fireworks->activeSelf());
    }
  }
  EXPECT_TRUE(lvl.completePanel->activeSelf());
  EXPECT_FALSE(lvl.fireworks->activeSelf());
  EXPECT_TRUE(lvl.Frozen());
  // The hold is already over for the handler, but the pedals were still pressed on this frame. Two
  // more frames are allowed for them to come up.
  EXPECT_FALSE(lvl.handler->applyingBreak());

  lvl.eng.RunFrame();
  lvl.eng.RunFrame();
  EXPECT_FALSE(lvl.brake->held());
  EXPECT_FALSE(lvl.reverse->held());
  // Completing the level doesn't bring the controls back.
  EXPECT_EQ(lvl.allControls->transform().localScale(), Vec3::Zero());
}

// Failing doesn't cancel the finish sequence. One second before the fail zone and four after it
// add up to the five the sequence needs, and the complete panel still appears.
TEST_F(BusTriggers, AFailZoneDuringTheFinishFailsAndTheFinishStillCompletesLater) {
  Touch(lvl.Volume("FinishLine", "Finish"));
  lvl.eng.RunSeconds(1);
  Touch(lvl.Volume("Water", "Fail"));
  EXPECT_TRUE(lvl.failPanel->activeSelf());
  lvl.eng.RunSeconds(4);
  EXPECT_TRUE(lvl.completePanel->activeSelf());
}

// ------------------------------------------------------------------------------- sequences

// The stops run the bus's sequences on their own component.
class BusSequences : public BusTriggers {
 protected:
  // Members are built in the order they are declared, so the stop must come before the runner that
  // is added to it. The level in the base class is ready before both.
  GameObject& stop = lvl.Activate(lvl.Spawn("Stop"));
  QuietComponent& runner = stop.AddComponent<QuietComponent>();
  // A failed ASSERT leaves only this helper, not the test that called it. The name must match the
  // one later passed to RunningSequenceCount.
  void Run(const char* name, Sequence seq) {
    ASSERT_TRUE(runner.StartSequence(name, std::move(seq)));
  }
};

// One row per hold sequence: the name it runs under, which of the two it is, and the sound due at
// two seconds.
struct HoldCase {
  const char* name;
  bool drop;  // PessengerDrop rather than PickPessengers
  const char* soundAt2s;
};

class BusHoldSequences : public BusSequences, public ::testing::WithParamInterface<HoldCase> {};

// Everything up to the first RunFrames is checked before time moves, so these steps must happen
// while the sequence is being started.
TEST_P(BusHoldSequences, FreezeTheBusOpenTheDoorsAndSwitchToTheCutSceneAtOnce) {
  const HoldCase& c = GetParam();
  Player_Bus_Collider& bus = *lvl.handler;
  Run(c.name, c.drop ? bus.PessengerDrop() : bus.PickPessengers());
  GameObject& cam = c.drop ? *lvl.camDrop : *lvl.camPick;
  GameObject& otherCam = c.drop ? *lvl.camPick : *lvl.camDrop;

  EXPECT_TRUE(lvl.Frozen());
  EXPECT_EQ(lvl.doorSound->playCount(), 1);
  EXPECT_EQ(lvl.borderAnim->currentState(), "UIBorderIn");
  EXPECT_FALSE(lvl.allControls->activeSelf());
  EXPECT_EQ(lvl.body->currentState(), "BusBodyDown");
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorOpen");
  EXPECT_FALSE(lvl.driveCam->activeSelf());
  EXPECT_TRUE(cam.activeSelf());
  // Only the camera that belongs to this sequence may come on.
  EXPECT_FALSE(otherCam.activeSelf());

  lvl.eng.RunFrames(2 * kFramesPerSecond - 1);
  EXPECT_EQ(lvl.Plays(c.soundAt2s), 0);
  lvl.eng.RunFrame();
  EXPECT_EQ(lvl.Plays(c.soundAt2s), 1);
  // The sequence ends after its sound without freeing the bus. That is left to a second sequence,
  // so starting a hold without a later release leaves the bus frozen.
  EXPECT_EQ(runner.RunningSequenceCount(c.name), 0);
  EXPECT_TRUE(lvl.Frozen()) << "the bus stays held until the passengers are done";
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PickAndDrop, BusHoldSequences,
                         ::testing::Values(HoldCase{"PickPessengers", false, "Pessenger_entring"},
                                           HoldCase{"PessengerDrop", true, "Dropping_Pessengers"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReleaseCase {
  const char* name;
  bool drop;  // GoForNextJob rather than PessengerPicked
  const char* soundAt2s;
};

class BusReleaseSequences : public BusSequences,
                            public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(BusReleaseSequences, CloseTheDoorsAndFreeTheBusTwoSecondsLater) {
  const ReleaseCase& c = GetParam();
  Player_Bus_Collider& bus = *lvl.handler;
  // A release only makes sense after its matching hold, which also brings the right camera on.
  // Three seconds let the two-second hold finish.
  Run("hold", c.drop ? bus.PessengerDrop() : bus.PickPessengers());
  lvl.eng.RunSeconds(3);
  GameObject& cam = c.drop ? *lvl.camDrop : *lvl.camPick;
  // The hold has already played the door sound, so the release is measured against this count.
  const int doorPlays = lvl.doorSound->playCount();

  Run(c.name, c.drop ? bus.GoForNextJob(&stop) : bus.PessengerPicked(&stop));
  EXPECT_EQ(lvl.doorSound->playCount(), doorPlays + 1);
  EXPECT_EQ(lvl.borderAnim->currentState(), "UIBorderOut");
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorClose");
  EXPECT_EQ(lvl.body->currentState(), "BusBodyUp");

  // On frame 119 the doors are closed but the bus is still frozen, the cut-scene camera on and the
  // controls hidden. All of that flips on frame 120.
  lvl.eng.RunFrames(2 * kFramesPerSecond - 1);
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(cam.activeSelf());
  EXPECT_FALSE(lvl.allControls->activeSelf());
  EXPECT_TRUE(stop.activeSelf());

  lvl.eng.RunFrame();
  EXPECT_TRUE(lvl.Free());
  EXPECT_TRUE(lvl.driveCam->activeSelf());
  EXPECT_FALSE(cam.activeSelf());
  EXPECT_EQ(lvl.Plays(c.soundAt2s), 1);
  EXPECT_TRUE(lvl.allControls->activeSelf());
  // The sequence switches off the very object it runs on, so this has to be its last step:
  // deactivating the stop ends the sequence.
  EXPECT_FALSE(stop.activeSelf());
  EXPECT_EQ(lvl.eng.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PickAndDrop, BusReleaseSequences,
                         ::testing::Values(ReleaseCase{"PessengerPicked", false,
                                                       "Goto_Destination"},
                                           ReleaseCase{"GoForNextJob", true, "GoForNextJob"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusSequences, DeactivatingTheStopThatRunsASequenceEndsIt) {
  Run("PickPessengers", lvl.handler->PickPessengers());
  // 2.5 seconds take the hold past its sound at two seconds.
  lvl.eng.RunSeconds(2.5);
  ASSERT_EQ(lvl.Plays("Pessenger_entring"), 1);
  Run("PessengerPicked", lvl.handler->PessengerPicked(&stop));
  lvl.eng.RunSeconds(1);
  // One second into a two-second release, the sequence is cut off. The following two seconds would
  // have been enough for it to finish, yet the bus stays frozen on the cut-scene camera, so
  // nothing else may deactivate the stop early.
  stop.SetActive(false);
  lvl.eng.RunSeconds(2);
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_FALSE(lvl.driveCam->activeSelf());
  EXPECT_EQ(lvl.Plays("Goto_Destination"), 0);
}

TEST_F(BusSequences, TheFinalDropOffCompletesTheLevelExactlyTwoSecondsAfterTheDoorsClose) {
  Run("PessengerDrop", lvl.handler->PessengerDrop());
  lvl.eng.RunSeconds(6);
  // No passengers walk in this test, so the footsteps are switched on by hand to show that the
  // sequence silences them.
  lvl.Sound("Footsteps").SetEnabled(true);
  lvl.eng.RunFrame();

  Run("PessengerDropped", lvl.handler->PessengerDropped(&stop));
  EXPECT_EQ(lvl.door->currentState(), "Bus1DoorClose");
  EXPECT_EQ(lvl.body->currentState(), "BusBodyUp");
  // The border came in with the drop-off and isn't pulled out, unlike in the two release
  // sequences.
  EXPECT_EQ(lvl.borderAnim->currentState(), "UIBorderIn") << "the border stays in";

  lvl.eng.RunFrames(2 * kFramesPerSecond - 1);
  EXPECT_FALSE(lvl.completePanel->activeSelf());
  EXPECT_TRUE(lvl.Sound("Footsteps").enabled());
  lvl.eng.RunFrame();
  EXPECT_TRUE(lvl.completePanel->activeSelf());
  EXPECT_FALSE(lvl.Sound("Footsteps").enabled());
  EXPECT_FALSE(stop.activeSelf());
  // The bus isn't given back after the final drop-off: it stays frozen and the drop-off camera
  // stays on behind the complete panel.
  EXPECT_TRUE(lvl.Frozen());
  EXPECT_TRUE(lvl.camDrop->activeSelf());
  EXPECT_FALSE(lvl.driveCam->activeSelf());
}

TEST_F(BusSequences, TheHandlerPublishesItselfAndPullsTheBorderOutAtSetUp) {
  EXPECT_EQ(Player_Bus_Collider::instance.get(), lvl.handler.get());
  // The test itself triggers nothing, so this single play comes from set-up.
  EXPECT_EQ(lvl.borderAnim->playCount("UIBorderOut"), 1);
}

}  // namespace
}  // namespace bl::test
