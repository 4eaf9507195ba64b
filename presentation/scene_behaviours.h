#pragma once
// Small per-frame behaviours of the menu and level scenes: orbiting menu cameras, sky turn,
// orientation follower, spinner, texture scroll, night-only headlights, quit, frame-rate label.
#include <string>

#include "platform/object.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace bl {

// Orbits its object around `vehicleRoot`: one dragging finger steers the orbit, otherwise it
// drifts at the idle rate. The main camera's field of view is held at 60 degrees.
class CameraMove : public Component {
 public:
  float cameraRotateSpeed = 5;
  Ref<GameObject> vehicleRoot;
  float x = 0;  // current orbit step, degrees per frame
  void OnUpdate() override;

 private:
  bool warned_ = false;
};

// The same orbit, but a drag eases a field of view of 50..60 back to 60 instead of snapping.
class CameraMove2 : public Component {
 public:
  float cameraRotateSpeed = 5;
  Ref<GameObject> vehicleRoot;
  float x = 0;
  void OnUpdate() override;

 private:
  bool warned_ = false;
};

// Turns the scene's sky with game time: "_Rotation" = time × speed / 6 degrees.
class HomeCameraRotation : public Component {
 public:
  float speed = 0.02f;
  void OnLateUpdate() override;

 private:
  MaterialRef sky_;            // the sky material whose slot below is cached
  float* rotation_ = nullptr;  // its "_Rotation" value, looked up once per material
};

// Takes on the player's orientation (not its direction) while the player is within `distance`,
// acting on every `interval`-th frame.
class LookAtPlayer : public Component {
 public:
  // Nothing in the game sets the player; the scene hands it over here.
  Ref<GameObject> playerTransform;
  float distance = 20;
  float lerpDuration = 5;  // turning rate, per second
  static constexpr int interval = 3;
  void OnUpdate() override;
  void LookAtNearestPlayer();
};

// Spins its object about its own axes by a fixed step per frame (not scaled by frame time).
class RotateMe : public Component {
 public:
  float xSpeed = 0, ySpeed = 0, zSpeed = 0;  // degrees per frame
  void OnUpdate() override;
};

// Scrolls the main texture of a shared material with game time.
class texture_offset : public Component {
 public:
  bool x = false;  // scroll vertically
  bool y = false;  // scroll horizontally; wins when both are set
  MaterialRef ThisMat;
  static constexpr float speed = 0.2f;  // texture repeats per second
  void OnUpdate() override;

 private:
  bool warned_ = false;
};

// Headlights exist only in the night levels (bus mode 0): elsewhere the object removes itself
// with its children in its first frame. Needs the level manager to be set up first.
class MyHeadLight : public Component {
 public:
  void OnStart() override;
};

class closedemo : public Component {
 public:
  void CloseDemo();
};

// Smoothed frame time and rate in the top-left corner: "16.7 ms (60 fps)".
class FPSDisplay : public Component {
 public:
  float deltaTime = 0;  // smoothed real frame time, seconds
  void OnUpdate() override;
  void OnGui(Gui& gui) override;

  // The label's text for a smoothed frame time.
  static std::string FormatLabel(float deltaTimeS);
  static constexpr Color kTextColor{236, 0, 220, 1};  // beyond full red and blue, as it always was
};

}  // namespace bl
