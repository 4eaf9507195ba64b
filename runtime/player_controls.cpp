// The player's controls as a frame phase of their own (see player_controls.h).
#include "runtime/player_controls.h"

#include <algorithm>

#include "platform/engine.h"

namespace bl::rt {

namespace {

template <class T>
bool Contains(const std::vector<Ref<T>>& list, const T& item) {
  return std::any_of(list.begin(), list.end(), [&](const Ref<T>& r) { return r.get() == &item; });
}

// An item still listed keeps its place when it signs in again, so the searches below, which take
// the first match, do not change their answer.
template <class T>
void AddOnce(std::vector<Ref<T>>& list, T& item) {
  if (!Contains(list, item)) list.emplace_back(&item);
}

template <class T>
void DropGone(std::vector<Ref<T>>& list) {
  std::erase_if(list, [](const Ref<T>& r) { return !r; });
}

}  // namespace

void PlayerControls::Enabled(OnScreenControl& c) {
  AddOnce(controls_, c);
  controlsChanged_ = true;  // it may belong to another scheme
}

void PlayerControls::Disabled(OnScreenControl& c) {
  if (!c.shownUnder.empty()) return;
  std::erase_if(controls_, [&](const Ref<OnScreenControl>& r) { return r.get() == &c; });
}

// Pedals, cameras and vehicles have no Disabled counterpart: they stay listed while switched off,
// and entries of destroyed ones are removed at the next sign-in of their kind.
void PlayerControls::Enabled(PedalButton& p) {
  DropGone(pedals_);
  AddOnce(pedals_, p);
}

void PlayerControls::Enabled(FollowCamera& cam) {
  DropGone(cameras_);
  AddOnce(cameras_, cam);
}

void PlayerControls::Enabled(VehicleController& v) {
  DropGone(vehicles_);
  AddOnce(vehicles_, v);
}

// Both lists are searched in sign-in order. A camera with no target, or whose vehicle is not live
// or not player-controlled, is passed over rather than ending the search.
VehicleController* PlayerControls::PlayerVehicle() {
  for (const auto& ref : cameras_) {
    FollowCamera* cam = ref.get();
    if (!cam || !cam->isLive()) continue;
    GameObject* target = cam->target.get();
    VehicleController* vc = target ? target->GetComponentInParent<VehicleController>() : nullptr;
    if (vc && vc->isLive() && vc->playerControlled) return vc;
  }
  for (const auto& ref : vehicles_) {
    VehicleController* vc = ref.get();
    if (vc && vc->isLive() && vc->playerControlled) return vc;
  }
  return nullptr;
}

FollowCamera* PlayerControls::CameraFollowing(const VehicleController& v) {
  // The first live camera, returned only when the whole list holds no match; null when none is
  // live.
  FollowCamera* any = nullptr;
  for (const auto& ref : cameras_) {
    FollowCamera* cam = ref.get();
    if (!cam || !cam->isLive()) continue;
    GameObject* target = cam->target.get();
    if (target && target->GetComponentInParent<VehicleController>() == &v) return cam;
    if (!any) any = cam;
  }
  return any;
}

void PlayerControls::ShowSchemeControls() {
  // Cleared before the loop because SetActive can lead back into Enabled, which raises it again;
  // clearing it afterwards would lose that request for another pass.
  controlsChanged_ = false;
  DropGone(controls_);
  const ControlScheme scheme = engine_.vehicles().controlScheme();
  // By index and handle: a hook run by SetActive may switch other controls on or off.
  for (size_t i = 0; i < controls_.size(); ++i) {
    OnScreenControl* oc = controls_[i].get();
    if (!oc || oc->shownUnder.empty()) continue;
    const bool want =
        std::find(oc->shownUnder.begin(), oc->shownUnder.end(), scheme) != oc->shownUnder.end();
    // Switches only controls whose state differs, so a repeated pass with nothing to change runs
    // no hooks.
    if (oc->gameObject().activeSelf() != want) oc->gameObject().SetActive(want);
  }
}

void PlayerControls::Run() {
  VehicleSystem& vs = engine_.vehicles();
  if (vs.schemeChangeCount() != lastSchemeChanges_) {
    lastSchemeChanges_ = vs.schemeChangeCount();
    controlsChanged_ = true;
  }
  // Showing a control signs it in again; what that changes is seen in the next frame.
  if (controlsChanged_) ShowSchemeControls();

  PlayerInputSources& in = inputSources_;
  in.scheme = vs.controlScheme();
  in.override = vs.overrideControls;
  // inputSources_ outlives the frame and the loop below only ever turns these on, so without the
  // reset a released button would stay pressed. wheelMaxDeg is not reset and is current only while
  // haveWheel is true.
  in.steerLeft = in.steerRight = in.accelerator = in.haveWheel = false;
  in.wheelAngleDeg = 0;
  for (const auto& ref : controls_) {
    const OnScreenControl* oc = ref.get();
    if (!oc || !oc->isLive()) continue;
    switch (oc->role) {
      case OnScreenRole::SteerLeft:
        in.steerLeft = in.steerLeft || oc->pressed();
        break;
      case OnScreenRole::SteerRight:
        in.steerRight = in.steerRight || oc->pressed();
        break;
      case OnScreenRole::Accelerator:
        in.accelerator = in.accelerator || oc->pressed();
        break;
      case OnScreenRole::Wheel:
        // The first live wheel in the list wins: with wheels at 30 and -45 degrees, 30 is taken.
        // Buttons of one role are combined instead, so one pressed is enough.
        if (!in.haveWheel) {
          in.haveWheel = true;
          in.wheelAngleDeg = oc->wheelAngleDeg();
          in.wheelMaxDeg = oc->wheelMaxDeg;
        }
        break;
    }
  }
  in.tilt = engine_.input().tilt();
  in.deviceActive = vs.deviceActive;
  in.device = vs.deviceControls;
  in.brakePedal = in.reversePedal = false;
  for (const auto& ref : pedals_) {
    PedalButton* p = ref.get();
    if (!p) continue;
    // held() is read before ClearFrame, which runs for each pedal that still exists, even when no
    // vehicle takes the result.
    if (p->held()) (p->kind == PedalKind::Brake ? in.brakePedal : in.reversePedal) = true;
    p->ClearFrame();
  }
  // Replaces the controls of this one vehicle and leaves the others as they were; with no player
  // vehicle the frame's readings go unused.
  if (VehicleController* player = PlayerVehicle()) player->controls = CombinePlayerControls(in);
}

}  // namespace bl::rt
