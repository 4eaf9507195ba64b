#pragma once
// Input state for the current frame: touches (the desktop's mouse is finger 0), keys, tilt.
#include <algorithm>
#include <vector>

#include "platform/math.h"

namespace bl {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;       // screen pixels, origin lower left
  Vec2 deltaPosition;  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

enum class Key {
  Up,
  Down,
  Left,
  Right,
  W,
  A,
  S,
  D,
  Space,
  H,
  P,
  Escape,
  Q,
  E,
  L,
  C,
  Enter,
  F11,
  Count
};

class Input {
 public:
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  bool GetKey(Key k) const { return held_[static_cast<int>(k)]; }
  bool GetKeyDown(Key k) const { return down_[static_cast<int>(k)]; }
  bool GetKeyUp(Key k) const { return up_[static_cast<int>(k)]; }
  // Device tilt as a steering value in -1..1 (the desktop stands in with keys or mouse).
  float tilt() const { return tilt_; }

  // Written by the runtime / frontend before the frame's updates.
  void SetTouches(std::vector<Touch> t) { touches_ = std::move(t); }
  void SetKey(Key k, bool held) {
    int i = static_cast<int>(k);
    if (held && !held_[i]) down_[i] = true;
    if (!held && held_[i]) up_[i] = true;
    held_[i] = held;
  }
  void SetTilt(float t) { tilt_ = std::clamp(t, -1.0f, 1.0f); }
  // Called at the end of each frame: "down this frame" flags clear.
  void EndFrame() {
    std::fill(std::begin(down_), std::end(down_), false);
    std::fill(std::begin(up_), std::end(up_), false);
  }

 private:
  std::vector<Touch> touches_;
  bool held_[static_cast<int>(Key::Count)] = {};
  bool down_[static_cast<int>(Key::Count)] = {};
  bool up_[static_cast<int>(Key::Count)] = {};
  float tilt_ = 0;
};

}  // namespace bl
