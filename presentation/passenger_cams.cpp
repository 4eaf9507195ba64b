/*
 * Two sequences move the camera object, each resumed once a frame to cover a share of the
 * remaining way and turn towards the target. Activation starts the waypoint glide, and SetDriveCam
 * starts the final one.
 */
#include "presentation/passenger_cams.h"

#include "platform/engine.h"

namespace bl {

void PassengerCutsceneCam::OnEnable() { StartSequence("WaypointGlide", WaypointGlide()); }

void PassengerCutsceneCam::SetDriveCam() { StartSequence("FinalGlide", FinalGlide()); }

void PassengerCutsceneCam::LookAtTarget() {
  transform().LookAt(Target->transform().position(), Vec3::Up());
}

Sequence PassengerCutsceneCam::WaypointGlide() {
  size_t curretNode = 0;
  for (;;) {
    // >= rather than ==: a list shortened by the scene mid-glide must not be read past its end.
    if (curretNode >= waypoints.size()) {
      SetEnabled(false);
      co_await NextFrame();
      co_return;
    }
    Vec3 w = waypoints[curretNode]->transform().position();
    Vec3 p = transform().position();
    // Clamping lets a long frame land on the viewpoint, not beyond it: at speed 1 a 0.25 s frame
    // covers a quarter of the way, a 3 s frame all of it.
    float t = Clamp01(animSpeedd * engine().time().unscaledDeltaTime());
    p = p + (w - p) * t;
    transform().SetPosition(p);
    LookAtTarget();
    if (Distance(p, w) <= minStopDistance) ++curretNode;
    co_await NextFrame();
  }
}

Sequence PassengerCutsceneCam::FinalGlide() {
  co_await NextFrame();
  for (;;) {
    Vec3 f = finalPosition->transform().position();
    Vec3 p = transform().position();
    if (Distance(p, f) < minStopDistance) break;
    float t = Clamp01(animSpeedd * engine().time().deltaTime());
    transform().SetPosition(p + (f - p) * t);
    LookAtTarget();
    co_await NextFrame();
  }
  co_await NextFrame();
}

}  // namespace bl
