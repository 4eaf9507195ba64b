// Model parts follow the runtime state near them: doors, kneeling, walking, waving, gates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "desktop/gltf_model.h"
#include "desktop/model_motion.h"
#include "desktop/model_skin.h"
#include "desktop/models.h"
#include "platform/animation.h"
#include "platform/render.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

// Gives the first part on the channel. If there is none, the failure is recorded without stopping
// the test, and the model's first part stands in so that the reference stays valid; the model must
// therefore have at least one part.
const ModelPart& PartOf(const Model& m, Channel ch) {
  for (const ModelPart& p : m.parts)
    if (p.channel == ch) return p;
  ADD_FAILURE() << "no part on channel " << static_cast<int>(ch);
  return m.parts.front();
}

// Tests build objects and animators in eng_, run its clock, then read the animators through
// Gather; PoseFor or JointIn turns the inputs read into positions that can be checked.
class MotionTest : public ::testing::Test {
 protected:
  // A renderer object with its animator, as a scene would make it.
  GameObject& Renderer(const char* model, GameObject* parent = nullptr) {
    GameObject& o = eng_.CreateObject(model, parent);
    auto& r = o.AddComponent<MeshRenderer>();
    r.shape = MeshShape::Model;
    r.model = model;
    return o;
  }
  // Each call starts from fresh inputs, so nothing carries over from an earlier moment. The
  // model's name must be known, since the lookup is dereferenced unchecked.
  MotionInputs Gather(GameObject& o, const char* model) {
    MotionInputs in;
    GatherMotion(o, *FindModel(model), eng_.time().realtimeSinceStartup(), false, scratch_, in);
    return in;
  }
  test::TestEngine eng_;
  std::vector<Animator*> scratch_;
};

TEST_F(MotionTest, BusDoorsSlideOpenOverTheOpenStateAndShutOverTheCloseState) {
  GameObject& bus = Renderer("bus");
  // The door's animator sits on a child, so gathering from the bus has to find it below the object
  // it is given.
  GameObject& doorObj = eng_.CreateObject("BusDoor", &bus);
  auto& door = doorObj.AddComponent<Animator>();
  door.AddState("Bus1DoorOpen", 1.0f);
  door.AddState("Bus1DoorClose", 1.0f);
  const Model& m = *FindModel("bus");
  const ModelPart& front = PartOf(m, Channel::DoorFront);

  MotionInputs shut = Gather(bus, "bus");
  EXPECT_FLOAT_EQ(shut.door[0], 0);
  PartPose closed = PoseFor(front, shut);
  EXPECT_NEAR(closed.translation.z, 0, 1e-4);

  door.Play("Bus1DoorOpen");
  eng_.RunSeconds(0.5);
  // Half a second into a one-second state is 0.5; the tolerance leaves room for time advancing in
  // whole frames. The one animator drives both doors.
  MotionInputs half = Gather(bus, "bus");
  EXPECT_NEAR(half.door[0], 0.5, 0.05);
  EXPECT_NEAR(half.door[1], 0.5, 0.05);
  // 0.5 + 0.6 = 1.1 s, past the state's end: a state that does not loop must hold its last value.
  eng_.RunSeconds(0.6);
  PartPose open = PoseFor(front, Gather(bus, "bus"));
  EXPECT_NEAR(open.translation.x, 0.1, 1e-3);                       // out of the frame
  EXPECT_NEAR(open.translation.z, -front.doorWidth * 0.95f, 1e-3);  // and along the side

  door.Play("Bus1DoorClose");
  eng_.RunSeconds(1.1);
  EXPECT_NEAR(PoseFor(front, Gather(bus, "bus")).translation.z, 0, 1e-4);
}

TEST_F(MotionTest, BusBodyKneelsOnBodyDownAndRisesOnBodyUp) {
  GameObject& bus = Renderer("bus");
  auto& body = bus.AddComponent<Animator>();
  body.AddState("BusBodyDown", 0.5f);
  body.AddState("BusBodyUp", 0.5f);
  const ModelPart& part = PartOf(*FindModel("bus"), Channel::Body);
  body.Play("BusBodyDown");
  eng_.RunSeconds(0.6);
  MotionInputs down = Gather(bus, "bus");
  EXPECT_FLOAT_EQ(down.kneel, 1);
  // The door side (+x) sits lower than the far side.
  PartPose p = PoseFor(part, down);
  // Two points 1 m up and 1.25 m either side of the middle, turned first and then shifted, show
  // the body's roll as a difference in height.
  Vec3 right = p.rotation * Vec3{1.25f, 1, 0} + p.translation;
  Vec3 left = p.rotation * Vec3{-1.25f, 1, 0} + p.translation;
  EXPECT_LT(right.y, left.y);
  // Comparing the sides alone would also pass if the far side were merely lifted; the door side
  // must drop below its resting 1 m.
  EXPECT_LT(right.y, 1.0f);
  body.Play("BusBodyUp");
  eng_.RunSeconds(0.6);
  EXPECT_FLOAT_EQ(Gather(bus, "bus").kneel, 0);
}

// Where a joint of a skinned figure is in the pose the motion asks for.
Vec3 JointIn(const Model& m, const MotionInputs& in, const char* joint) {
  // Motion gives a pose, the pose gives each joint's world matrix, and the joint's own origin put
  // through that matrix is its position. An unknown joint fails the test and yields zero instead
  // of indexing with -1.
  SkinScratch s;
  PoseFromMotion(*m.skin, in, 0, s);
  std::vector<Affine> matrices, world;
  SkinMatrices(*m.skin, s.pose, matrices, &world);
  const int j = m.skin->JointIndex(joint);
  EXPECT_GE(j, 0) << joint;
  return j < 0 ? Vec3{} : world[j].Point({});
}

// People are the files' skinned figures (the game always reads them).
class PeopleMotionTest : public MotionTest {
 protected:
  // The files must be loaded before a test looks up a figure; Figure then checks that the model
  // has a skin.
  void SetUp() override {
    Log log;
    LoadModelFiles(std::string(BL_SOURCE_DIR) + "/assets/models", log);
  }
  const Model& Figure(const char* name) {
    const Model* m = FindModel(name);
    EXPECT_TRUE(m && m->skin) << name;
    return *m;
  }
};

TEST_F(PeopleMotionTest, WalkingSwingsTheLegsOppositeWaysAndStandingKeepsThemStill) {
  GameObject& man = Renderer("passenger");
  auto& anim = man.AddComponent<Animator>();
  anim.AddState("Walk", 1.0f, true);
  anim.AddState("Idle", 1.0f, true);
  const Model& m = Figure("passenger");
  // Figure's check does not end the test, so this one must: JointIn dereferences the skin.
  ASSERT_TRUE(m.skin);
  anim.Play("Walk");
  eng_.RunSeconds(0.25);  // a quarter stride: legs furthest apart
  MotionInputs walking = Gather(man, "passenger");
  EXPECT_FLOAT_EQ(walking.walk, 1);
  const Vec3 l = JointIn(m, walking, "lower_leg_l"), r = JointIn(m, walking, "lower_leg_r");
  EXPECT_GT(std::fabs(l.z), 0.1f);
  // The product is negative only when the knees lie on opposite sides of z = 0; the check before
  // it rules out a pass on tiny offsets.
  EXPECT_LT(l.z * r.z, 0);  // one knee forward, one back
  anim.Play("Idle");
  // After a single frame of Idle the walk must be wholly gone, with no fade.
  eng_.RunFrame();
  MotionInputs idle = Gather(man, "passenger");
  EXPECT_FLOAT_EQ(idle.walk, 0);
  EXPECT_NEAR(JointIn(m, idle, "lower_leg_l").z, 0, 0.03);
}

TEST_F(PeopleMotionTest, GuardRaisesHisArmWhileWavingUntilIdlePlays) {
  GameObject& guard = Renderer("guard");
  auto& anim = guard.AddComponent<Animator>();
  anim.AddState("Walk", 1.0f, true);
  anim.AddState("Idle", 1.0f, true);
  anim.Play("Walk");
  anim.SetBool("isWaving", true);
  eng_.RunFrame();
  const Model& m = Figure("guard");
  ASSERT_TRUE(m.skin);
  MotionInputs waving = Gather(guard, "guard");
  EXPECT_FLOAT_EQ(waving.wave, 1);
  // The shoulder's height in the waving pose is the reference for both checks: the elbow 0.2 above
  // it now, 0.2 below it once standing.
  const float shoulder = JointIn(m, waving, "upper_arm_r").y;
  EXPECT_GT(JointIn(m, waving, "lower_arm_r").y, shoulder + 0.2f);  // the elbow up
  anim.Play("Idle");  // "isWaving" stays true, as the gate sequence leaves it
  eng_.RunFrame();
  MotionInputs standing = Gather(guard, "guard");
  EXPECT_FLOAT_EQ(standing.wave, 0);
  EXPECT_LT(JointIn(m, standing, "lower_arm_r").y, shoulder - 0.2f);
}

TEST_F(MotionTest, GateRisesOnlyOnceItsAnimatorIsSwitchedOn) {
  GameObject& gate = Renderer("checkpost_gate");
  auto& anim = gate.AddComponent<Animator>();
  anim.AddState("Open", 2.0f);
  anim.defaultState = "Open";
  // Switched off before the first frame, so the default state cannot start; the 3 s that follow
  // would otherwise finish the 2 s opening.
  anim.SetEnabled(false);
  eng_.RunSeconds(3);
  EXPECT_FLOAT_EQ(Gather(gate, "checkpost_gate").gate, 0);
  anim.SetEnabled(true);  // plays its default state
  eng_.RunSeconds(1);
  EXPECT_NEAR(Gather(gate, "checkpost_gate").gate, 0.5, 0.05);
  eng_.RunSeconds(1.5);
  MotionInputs up = Gather(gate, "checkpost_gate");
  EXPECT_FLOAT_EQ(up.gate, 1);
  const ModelPart& arm = PartOf(*FindModel("checkpost_gate"), Channel::Gate);
  // Turning a unit vector along the arm makes its y the sine of the lift: above 0.95 means more
  // than about 72° up.
  Vec3 tip = PoseFor(arm, up).rotation * Vec3::Right();
  EXPECT_GT(tip.y, 0.95f);
}

}  // namespace
}  // namespace bl::desktop
