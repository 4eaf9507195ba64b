/*
 * Small components for menu and level scenes that do not call one another. The two menu cameras
 * share OrbitStep, passing in their own orbit step and warning flag by reference, so that state
 * stays with each component. The sky turn and the frame-rate label also carry values from frame to
 * frame: a cached slot and a smoothed time.
 */
#include "presentation/scene_behaviours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "levels/game_managar.h"
#include "platform/engine.h"

namespace bl {

namespace {

constexpr float kOrbitFov = 60;

// One frame of the menu orbit, shared by both camera behaviours; `looseFov` is CameraMove2's
// gentler field-of-view rule during a drag.
void OrbitStep(Component& self, float rotateSpeed, const Ref<GameObject>& root, float& x,
               bool& warned, bool looseFov, const char* who) {
  Engine& e = self.engine();
  const Input& input = e.input();
  const float dt = e.time().deltaTime();
  Camera* cam = e.mainCamera();

  if (input.touchCount() == 1) {
    const Touch& touch = input.touches().front();
    if (touch.phase == TouchPhase::Moved) {
      // A fast swipe counts as 2 units at most, so with a rotateSpeed of 5 the step eases towards
      // no more than 10 degrees either way.
      const float d = std::clamp(touch.deltaPosition.x, -2.0f, 2.0f);
      x = Lerp(x, d * rotateSpeed, 3 * dt);
      if (cam) {
        // The loose rule only pulls the view into 50..60 before easing: 40 starts from 50, while
        // 55 stays and eases on. The other rule sets 60 at once, which leaves the next line
        // nothing to change.
        cam->fieldOfView = looseFov ? std::clamp(cam->fieldOfView, 50.0f, kOrbitFov) : kOrbitFov;
        cam->fieldOfView = Lerp(cam->fieldOfView, kOrbitFov, dt);
      }
    }
    // Began, stationary, ended or cancelled: keep the last step.
  } else {
    // At a rotateSpeed of 5 the idle drift settles at 0.1 degrees per frame.
    x = Lerp(x, rotateSpeed * 0.02f, 3 * dt);
    if (cam) cam->fieldOfView = Lerp(cam->fieldOfView, kOrbitFov, dt);
  }

  GameObject* centre = root.get();
  if (!centre) {
    if (!warned) e.log().Write(std::string(who) + ": no vehicleRoot; the camera does not orbit");
    warned = true;
    return;
  }
  self.transform().RotateAround(centre->transform().position(), Vec3::Up(), x);
}

}  // namespace

void CameraMove::OnUpdate() {
  OrbitStep(*this, cameraRotateSpeed, vehicleRoot, x, warned_, false, "CameraMove");
}

void CameraMove2::OnUpdate() {
  OrbitStep(*this, cameraRotateSpeed, vehicleRoot, x, warned_, true, "CameraMove2");
}

void HomeCameraRotation::OnLateUpdate() {
  Graphics& g = engine().graphics();
  if (g.skyMaterial != sky_) {  // the sky was swapped: find its slot once
    sky_ = g.skyMaterial;
    // Looked up again only when the material changes; without a sky the pointer is null and the
    // write below is skipped.
    rotation_ = sky_ ? &sky_->floats["_Rotation"] : nullptr;
  }
  // At speed 0.02, 300 s of game time gives 300 × 0.02 / 6 = 1 degree.
  if (rotation_) *rotation_ = static_cast<float>(engine().time().time() * speed / 6.0);
}

void LookAtPlayer::OnUpdate() {
  if (engine().time().frameCount() % interval == 0) LookAtNearestPlayer();
}

void LookAtPlayer::LookAtNearestPlayer() {
  GameObject* player = playerTransform.get();
  if (!player) return;
  Transform& self = transform();
  if (Distance(player->transform().position(), self.position()) > distance) return;
  // Despite its name lerpDuration is a rate: 5 with a 0.02 s frame blends a tenth of the way.
  const float t = Clamp01(lerpDuration * engine().time().deltaTime());
  self.SetRotation(Nlerp(self.rotation(), player->transform().rotation(), t));
}

void RotateMe::OnUpdate() { transform().Rotate({xSpeed, ySpeed, zSpeed}); }

void texture_offset::OnUpdate() {
  if (!ThisMat) {
    if (!warned_) engine().log().Write("texture_offset: no material; nothing scrolls");
    warned_ = true;
    return;
  }
  const float t = static_cast<float>(engine().time().time());
  if (x) ThisMat->mainTextureOffset = {0, speed * t};
  if (y) ThisMat->mainTextureOffset = {-speed * t, 0};
}

void MyHeadLight::OnStart() {
  Game_Managar* manager = Game_Managar::Instance.get();
  if (!manager) {
    engine().log().Write("MyHeadLight: no Game_Managar set up; headlights kept");
    return;
  }
  if (manager->Mode != 0) Destroy(&gameObject());
}

void closedemo::CloseDemo() { engine().os().Quit(); }

void FPSDisplay::OnUpdate() {
  // Each frame closes a tenth of the gap, so a single slow frame barely moves the label. From 0,
  // steady 0.02 s frames give 0.002, then 0.0038.
  deltaTime += (engine().time().unscaledDeltaTime() - deltaTime) * 0.1f;
}

std::string FPSDisplay::FormatLabel(float deltaTimeS) {
  // Halves round away from zero, as the label has always rounded.
  const double ms = std::round(double{deltaTimeS} * 1000.0 * 10.0) / 10.0;
  // A time of 0.0167 s gives 1 / 0.0167 = 59.9, shown as 60.
  const double fps = std::round(1.0 / double{deltaTimeS});
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", ms, fps);
  return buf;
}

void FPSDisplay::OnGui(Gui& gui) {
  const int w = gui.screenWidth();
  const int h = gui.screenHeight();
  // Text height is 2% of the screen in whole pixels: 1080 gives 21.
  const int s = (2 * h) / 100;
  LabelStyle style;
  style.fontSize = s;
  style.textColor = kTextColor;
  style.align = TextAlign::UpperLeft;
  gui.DrawLabel(Rect{0, 0, static_cast<float>(w), static_cast<float>(s)}, FormatLabel(deltaTime),
                style);
}

}  // namespace bl
