/*
 * Runs the checkpost scene as a chain of callbacks. The player's collider entering the gate
 * trigger holds the vehicle, swaps the driving view for the checkpost camera and activates the
 * guard. The end of the guard's walk starts his wave, and the end of the wave hands camera,
 * controls and vehicle back. The hand-back relies on the Player stored at entry, so the trigger
 * has to come first.
 */
#include "presentation/checkpost.h"

#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bl {
namespace {

// Logs the same error whether the object or its AudioSource is missing, then returns null; callers
// test for that, so the scene carries on without the sound.
AudioSource* NamedSource(Engine& engine, std::string_view objectName) {
  GameObject* obj = engine.Find(objectName);
  AudioSource* source = obj ? obj->GetComponent<AudioSource>() : nullptr;
  if (!source) engine.log().Error("checkpost: no sound object " + std::string(objectName));
  return source;
}

void PlayBorder(Engine& engine, GameObject& border, std::string_view state) {
  if (auto* anim = border.GetComponent<Animator>())
    anim->Play(state);
  else
    engine.log().Error("checkpost: the screen border has no animator");
}

}  // namespace

void OpenCheckpostGateCollider::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  if (AudioSource* steps = NamedSource(engine(), "Footsteps")) steps->SetEnabled(true);
  PlayBorder(engine(), *UIBorder, "UIBorderIn");
  if (auto* marker = gameObject().GetComponent<MeshRenderer>()) marker->SetEnabled(false);
  // With the box off, driving through again cannot restart the scene; nothing here switches it
  // back on.
  if (auto* box = gameObject().GetComponent<BoxCollider>()) box->SetEnabled(false);
  CheckpostCam->SetActive(true);
  DriveCam->SetActive(false);
  AllControls->SetActive(false);
  Player = &other.gameObject();
  // The collider that entered may sit on a child of the vehicle, so the body is looked up through
  // its parents.
  if (auto* body = Player->GetComponentInParent<RigidBody>()) {
    body->SetFreezeRotation(true);
    body->SetKinematic(true);
  } else {
    engine().log().Error("checkpost: " + Player->name() + " has no rigid body to hold");
  }
  Gaurd->SetActive(true);  // its walker sets off by itself
}

void OpenCheckpostGateCollider::ReturnAfterGateOpen() {
  PlayBorder(engine(), *UIBorder, "UIBorderOut");
  CheckpostCam->SetActive(false);
  DriveCam->SetActive(true);
  AllControls->SetActive(true);
  if (auto* body = Player->GetComponentInParent<RigidBody>()) {
    body->SetFreezeRotation(false);
    // The body resumes from rest, so the speed it had on entry is lost.
    body->SetKinematic(false);
  }
}

void OpenGateSecurityMan::OpenGate() {
  if (auto* walker = gameObject().GetComponent<PathWalker>()) walker->SetEnabled(false);
  SecurityGaurd->SetBool("isWaving", true);
  // What the guard's animation graph does with the bool: the wave starts.
  SecurityGaurd->Play(kWaveState);
  if (AudioSource* steps = NamedSource(engine(), "Footsteps")) steps->SetEnabled(false);
  if (AudioSource* greet = NamedSource(engine(), "GaurdGreetings")) greet->Play();
}

void OpenGateSecurityMan::AfterOpenGate() {
  SecurityGaurd->Play("Idle");  // "isWaving" stays set
  Checkpost->SetEnabled(true);
  CheckPostControl->ReturnAfterGateOpen();
}

void OpenGateSecurityMan::OnSetUp() { BindGuardEvents(*this); }

void BindGuardEvents(OpenGateSecurityMan& guard) {
  // A second call would add the callbacks twice and run each step twice. The flag is set only
  // after both are bound, so a call that failed can be repeated.
  if (guard.eventsBound_) return;
  Ref<OpenGateSecurityMan> self = &guard;
  auto* walker = guard.gameObject().GetComponent<PathWalker>();
  Animator* figure = guard.SecurityGaurd.get();
  if (!walker || !figure) {
    guard.engine().log().Error("OpenGateSecurityMan: " + guard.name() +
                               " needs a walker and the guard's animator to be bound");
    return;
  }
  walker->onReachedEnd.push_back([self] {
    if (self) self->OpenGate();
  });
  figure->OnStateEnd(std::string(OpenGateSecurityMan::kWaveState), [self] {
    if (self) self->AfterOpenGate();
  });
  guard.eventsBound_ = true;
}

}  // namespace bl
