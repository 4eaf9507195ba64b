#pragma once
// The active bus's reaction to the level: trigger volumes dispatched by tag, and the seven timed
// step sequences that stage the bus's side of every stop and of the finish.
//
// The sequences are handed to the caller, which runs them on its own component, so a stop that
// is deactivated ends whatever it started:
//   StartSequence("PickPessengers", Player_Bus_Collider::instance->PickPessengers());
#include "platform/animation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/sequence.h"
#include "platform/vehicle.h"

namespace bl {

class Player_Bus_Collider : public Component {
 public:
  Ref<GameObject> PessengerCamPick;
  Ref<GameObject> PessengerCamDrop;
  Ref<GameObject> CheckpointEndCam;
  Ref<GameObject> DriveCam;
  Ref<GameObject> AllControls;
  Ref<GameObject> UiScreenBorder;  // carries an Animator with "UIBorderIn" / "UIBorderOut"
  Ref<GameObject> BusFireworks;
  Ref<GameObject> CollisionAlertNotice;
  Ref<Animator> BusDoor;  // its object also carries the door's AudioSource
  Ref<Animator> BusBody;
  // The handler of the active bus; written at set-up.
  static Ref<Player_Bus_Collider> instance;
  Ref<PedalButton> BreakBtn;
  Ref<PedalButton> ReverseBtn;

  // Passengers start walking to the bus.
  Sequence PickPessengers();
  // Everyone is aboard; the bus is free again 2 s later and `PickPoint` is deactivated.
  Sequence PessengerPicked(Ref<GameObject> PickPoint);
  // Passengers have left at an intermediate stop; the bus drives on 2 s later.
  Sequence GoForNextJob(Ref<GameObject> PickPoint);
  // The bus has stopped at a drop-off point.
  Sequence PessengerDrop();
  // Passengers have left at the final stop; the level is completed 2 s later.
  Sequence PessengerDropped(Ref<GameObject> DropPoint);
  // 5 s in which parking obstacles cost nothing.
  Sequence BusCollisionActivation();
  // The finish line: brake to a stand, fireworks, and the level is completed after 5 s.
  Sequence CheckPointRaceWin();

  bool applyingBreak() const { return applyBreakOnEnd; }

  // Plays the border's "UIBorderOut" and publishes `instance`.
  void OnSetUp() override;
  // Holds both pedals while the finish sequence brakes the bus.
  void OnUpdate() override;
  void OnTriggerEntered(Collider& other) override;

 private:
  void Freeze(bool kinematicFirst);
  void Unfreeze();
  void PlayDoorSound();
  void PlayBorder(std::string_view state);
  void PlayNamedSound(std::string_view objectName);

  bool applyBreakOnEnd = false;
  Ref<RigidBody> body_;
};

}  // namespace bl
