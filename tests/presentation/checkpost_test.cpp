// The checkpost: the bus is held while the guard walks up and waves, then the gate opens and
// control returns, driven by the guard's own walk and wave.
#include "presentation/checkpost.h"

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

// Length of the wave in seconds. Build() gives it to the animation and the tests add it to their
// waiting times, so both change together.
constexpr float kWaveS = 2;

// Sets up a bus, a guard and a gate in one scene. Entering the volume makes post hold the bus and
// switch the guard on; the end of his walk starts the wave, and the end of the wave makes man open
// the gate and post give control back.
class Checkpost : public ::testing::Test {
 protected:
  TestEngine eng;
  Ref<GameObject> bus, checkpostCam, driveCam, controls, border, guard, volume;
  Ref<RigidBody> body;
  Ref<BoxCollider> busCollider, gateTrigger;
  Ref<MeshRenderer> marker;
  Ref<Animator> borderAnim, figure, gate;
  Ref<PathWalker> walker;
  Ref<OpenCheckpostGateCollider> post;
  Ref<OpenGateSecurityMan> man;
  Ref<AudioSource> footsteps, greetings;

  Checkpost() {
    eng.BuildScene("Level", [this](Scene& s) { Build(s); });
    // One frame lets the scene's set-up finish before a test triggers anything.
    eng.RunFrame();
  }

  void Build(Scene& s) {
    GameObject& b = s.CreateObject("Bus");
    b.SetTag("Player");
    bus = &b;
    body = &b.AddComponent<RigidBody>();
    body->useGravity = false;  // no ground here
    busCollider = &b.AddComponent<BoxCollider>();
    checkpostCam = &s.CreateObject("CheckpostCam");
    checkpostCam->SetActive(false);
    driveCam = &s.CreateObject("DriveCam");
    controls = &s.CreateObject("AllControls");
    border = &s.CreateObject("UIBorder");
    borderAnim = &border->AddComponent<Animator>();
    footsteps = &s.CreateObject("Footsteps").AddComponent<AudioSource>();
    // Starts off, so a test can see the bus's arrival switch the footsteps on.
    footsteps->SetEnabled(false);
    greetings = &s.CreateObject("GaurdGreetings").AddComponent<AudioSource>();

    GameObject& g = s.CreateObject("Gaurd");
    // The guard stays inactive until the bus arrives, which keeps his walk from starting early.
    g.SetActive(false);
    guard = &g;
    auto& path = s.CreateObject("GuardPath").AddComponent<PathObject>();
    // Two metres at the speed set below make the walk last one second, the figure the test timings
    // rest on.
    path.points = {{0, 0, 0}, {2, 0, 0}};
    walker = &g.AddComponent<PathWalker>();
    walker->speedMps = 2;  // a one-second walk
    walker->AssignPath(&path);
    GameObject& fig = s.CreateObject("GuardFigure", &g);
    figure = &fig.AddComponent<Animator>();
    figure->AddState("Idle", 1, true);
    // Unlike Idle, this state is not marked as looping, so it comes to an end and the steps that
    // follow the wave can run.
    figure->AddState(std::string(OpenGateSecurityMan::kWaveState), kWaveS);
    figure->defaultState = "Idle";
    GameObject& gateObj = s.CreateObject("Gate");
    gate = &gateObj.AddComponent<Animator>();
    gate->AddState("GateOpen", 1);
    gate->defaultState = "GateOpen";
    // GateOpen is the default state, so the gate would open by itself if its animator were on.
    // Enabling the animator is what opens it.
    gate->SetEnabled(false);

    GameObject& v = s.CreateObject("CheckpostVolume");
    v.transform().SetPosition({300, 0, 0});  // the tests enter it by hand
    volume = &v;
    gateTrigger = &v.AddComponent<BoxCollider>();
    gateTrigger->isTrigger = true;
    marker = &v.AddComponent<MeshRenderer>();
    post = &v.AddComponent<OpenCheckpostGateCollider>();
    post->CheckpostCam = checkpostCam;
    post->DriveCam = driveCam;
    post->Gaurd = guard;
    post->AllControls = controls;
    post->UIBorder = border;

    man = &g.AddComponent<OpenGateSecurityMan>();
    man->SecurityGaurd = figure;
    man->Checkpost = gate;
    // The guard needs this link to hand control back through post after the wave.
    man->CheckPostControl = post;
  }

  bool BusHeld() { return body->isKinematic() && body->freezeRotation(); }
  // Not simply the opposite of BusHeld(): a bus with one of the two restraints left on is neither
  // held nor free, and fails both checks.
  bool BusFree() { return !body->isKinematic() && !body->freezeRotation(); }
};

TEST_F(Checkpost, TheBusArrivingIsHeldUnderTheCheckpostCameraAndTheGuardSetsOff) {
  // Called directly in place of a physics contact, with the bus's collider as the one that
  // entered.
  post->OnTriggerEntered(*busCollider);
  EXPECT_TRUE(footsteps->enabled());
  EXPECT_EQ(borderAnim->currentState(), "UIBorderIn");
  EXPECT_FALSE(marker->enabled());
  EXPECT_FALSE(gateTrigger->enabled());
  EXPECT_TRUE(checkpostCam->activeSelf());
  EXPECT_FALSE(driveCam->activeSelf());
  EXPECT_FALSE(controls->activeSelf());
  EXPECT_EQ(post->Player.get(), bus.get());
  EXPECT_TRUE(BusHeld());
  EXPECT_TRUE(guard->activeSelf());
  EXPECT_FALSE(gate->enabled());
}

TEST_F(Checkpost, AnythingButTheBusIsIgnored) {
  GameObject& car = eng.CreateObject("Car");
  // The car has a collider just as the bus has, so its tag is what sets it apart.
  car.SetTag("Traffic");
  post->OnTriggerEntered(car.AddComponent<BoxCollider>());
  EXPECT_TRUE(gateTrigger->enabled());
  EXPECT_FALSE(guard->activeSelf());
  EXPECT_TRUE(BusFree());
}

TEST_F(Checkpost, TheGuardsWalkAndWaveHandControlBack) {
  post->OnTriggerEntered(*busCollider);
  // Just short of the one-second walk, so the guard must still be on his way.
  eng.RunSeconds(0.9);
  EXPECT_TRUE(walker->enabled());
  EXPECT_EQ(greetings->playCount(), 0);

  // Now 1.4 s in: the wave began at about 1 s and lasts until about 3 s, so the bus must still be
  // held.
  eng.RunSeconds(0.5);  // the walk (1 s) is over
  EXPECT_FALSE(walker->enabled());
  EXPECT_TRUE(figure->GetBool("isWaving"));
  EXPECT_EQ(figure->currentState(), OpenGateSecurityMan::kWaveState);
  EXPECT_FALSE(footsteps->enabled());
  EXPECT_EQ(greetings->playCount(), 1);
  EXPECT_TRUE(BusHeld());
  EXPECT_TRUE(checkpostCam->activeSelf());

  // Brings the total to 3.6 s, past the end of the wave.
  eng.RunSeconds(kWaveS + 0.2);
  EXPECT_EQ(figure->currentState(), "Idle");
  EXPECT_TRUE(figure->GetBool("isWaving")) << "left set";
  EXPECT_TRUE(gate->enabled());
  EXPECT_EQ(gate->currentState(), "GateOpen");
  EXPECT_EQ(borderAnim->currentState(), "UIBorderOut");
  EXPECT_FALSE(checkpostCam->activeSelf());
  EXPECT_TRUE(driveCam->activeSelf());
  EXPECT_TRUE(controls->activeSelf());
  EXPECT_TRUE(BusFree());
  EXPECT_FALSE(gateTrigger->enabled()) << "the checkpost stays spent";
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// A second subscription would play the greeting and the border animation twice, so the counts of 1
// reveal any doubled step.
TEST_F(Checkpost, BindingTheGuardAgainDoesNotRunItsStepsTwice) {
  BindGuardEvents(*man);  // as a scene builder may, before the guard's own set-up does
  BindGuardEvents(*man);
  post->OnTriggerEntered(*busCollider);
  EXPECT_TRUE(man->eventsBound());
  // 3.4 s in all, enough for the one-second walk and the two-second wave.
  eng.RunSeconds(1.2 + kWaveS + 0.2);
  EXPECT_EQ(greetings->playCount(), 1);
  EXPECT_EQ(borderAnim->playCount("UIBorderOut"), 1);
  EXPECT_TRUE(BusFree());
}

}  // namespace
}  // namespace bl::test
