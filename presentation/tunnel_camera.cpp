/*
 * A bus entering the volume flips a stored flag, which picks both the camera framing and the
 * arrow's place. The same entry then starts ReArm, which keeps the box off until the bus has moved
 * away.
 */
#include "presentation/tunnel_camera.h"

#include "platform/engine.h"
#include "platform/physics.h"
#include "shell/keys.h"

namespace bl {

void Tunnel_Camera_Set::OnSetUp() {
  DriveCam = engine().FindComponent<FollowCamera>();
  if (!DriveCam) engine().log().Error("Tunnel_Camera_Set: no live follow camera");
}

void Tunnel_Camera_Set::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  Store& store = engine().store();
  // A stored 0 means outside: this pass stores 1 and takes the tunnel framing, and the next one
  // stores 0 and restores the road framing.
  bool entering = store.GetInt(keys::TunnelPlayerEnter) == 0;
  store.SetInt(keys::TunnelPlayerEnter, entering ? 1 : 0);
  // The arrow is gone once the last checkpoint is passed; the framing must still follow.
  if (GameObject* arrow = Arrow.get()) {
    const GameObject& place = entering ? *NewTransformArrow : *DefaultTransformArrow;
    arrow->transform().SetPosition(place.transform().position());
    arrow->transform().SetRotation(place.transform().rotation());
  }
  FollowCamera& cam = *DriveCam;
  cam.chaseDistanceM = entering ? kTunnelChaseDistanceM : kRoadChaseDistanceM;
  cam.chaseHeightM = entering ? kTunnelChaseHeightM : kRoadChaseHeightM;
  passing_ = &other.gameObject();
  StartSequence("ReArm", ReArm());
}

Sequence Tunnel_Camera_Set::ReArm() {
  Ref<BoxCollider> box = gameObject().GetComponent<BoxCollider>();
  if (box) box->SetEnabled(false);
  co_await Wait(kReArmS);
  for (;;) {
    const GameObject* bus = passing_.get();
    // A bus that no longer exists ends the wait, so the box is still switched on again.
    if (!bus) break;
    Vec3 off = bus->transform().position() - transform().position();
    // Only distance along the ground counts.
    off.y = 0;
    if (off.Magnitude() > kClearM) break;
    co_await Wait(0.25);
  }
  if (box) box->SetEnabled(true);
}

}  // namespace bl
