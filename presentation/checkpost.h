#pragma once
// The checkpost: the bus is held under a fixed camera while the guard walks up, waves and the
// gate opens; then control returns. The guard's two steps are driven by its walk and its wave
// (BindGuardEvents), so the checkpost always hands control back.
#include "platform/animation.h"
#include "platform/object.h"

namespace bl {

class OpenCheckpostGateCollider : public Component {
 public:
  Ref<GameObject> CheckpostCam;  // inactive while driving
  Ref<GameObject> DriveCam;
  Ref<GameObject> Gaurd;   // carries OpenGateSecurityMan and a PathWalker; inactive until needed
  Ref<GameObject> Player;  // the bus, written when it enters
  Ref<GameObject> AllControls;
  Ref<GameObject> UIBorder;  // its Animator has "UIBorderIn" and "UIBorderOut"

  // The gate is open: drive camera, controls and a free bus again.
  void ReturnAfterGateOpen();

  // The bus ("Player") arrives: it is held and the guard sets off.
  void OnTriggerEntered(Collider& other) override;
};

class OpenGateSecurityMan : public Component {
 public:
  // The guard's animation for "isWaving"; its end hands over to AfterOpenGate.
  static constexpr std::string_view kWaveState = "Wave";

  Ref<Animator> SecurityGaurd;  // bool "isWaving", states "Idle" and kWaveState
  Ref<Animator> Checkpost;      // the gate; switched on, it plays its opening
  Ref<OpenCheckpostGateCollider> CheckPostControl;

  // The guard has reached the gate: it stops, waves and greets.
  void OpenGate();
  // The wave is over: the gate opens and the checkpost returns control.
  void AfterOpenGate();

  // Binds the guard's events (see BindGuardEvents).
  void OnSetUp() override;

  bool eventsBound() const { return eventsBound_; }

 private:
  friend void BindGuardEvents(OpenGateSecurityMan& guard);
  bool eventsBound_ = false;
};

// The end of the guard's walk calls OpenGate and the end of its wave AfterOpenGate. Safe to
// call more than once (scene builders may call it before set-up does).
void BindGuardEvents(OpenGateSecurityMan& guard);

}  // namespace bl
