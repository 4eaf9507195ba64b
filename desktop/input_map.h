#pragma once
// Window input to runtime input: the mouse is finger 0 and UI pointer 0, SDL touches are
// fingers 1.. (and UI pointers of the same number), keys set Input keys, and the keyboard and
// a game controller drive the player's vehicle through VehicleSystem::deviceControls.
//
// Keys: arrows / WASD drive (down reverses), space brakes, H horn, Q / E left / right
// indicator, L lights, C camera, P or Escape pause, Enter, F11 (fullscreen, handled by the
// window). Controller: left stick steers, right trigger drives, left trigger reverses, A brakes,
// B horn, Start pauses, shoulder buttons indicators.
//
// Besides setting Input keys, the shortcut keys work the on-screen control they stand for, the
// way a finger would: H holds the horn ("HornBtn") for as long as it is held, P / Escape press
// the pause button ("PauseBtn", or "ResumeBtn" while paused), Q / E / L / C click the dashboard's
// left and right indicator, lights and camera buttons.
#include <SDL.h>

#include <vector>

#include "platform/engine.h"
#include "runtime/ui_system.h"

namespace bl::desktop {

// Which keys map to which Input key; Key::Count when none.
Key KeyForScancode(SDL_Scancode sc);

struct DriveKeys {
  bool up = false, down = false, left = false, right = false, brake = false;
  float stickX = 0, accelTrigger = 0, reverseTrigger = 0;
  bool padBrake = false;
};
// Controls from held keys and controller axes; `active` tells whether any is in use.
VehicleControls DriveControls(const DriveKeys& k, bool& active);

class InputMapper {
 public:
  InputMapper(Engine& engine, rt::UiSystem& ui) : engine_(engine), ui_(ui) {}
  ~InputMapper();
  // Feeds one window event (window size in pixels for coordinates).
  void HandleEvent(const SDL_Event& e, int width, int height);
  // Writes this frame's touches, keys and device controls into the engine; call before the
  // runtime's frame.
  void Apply(Engine& engine, int width, int height);
  // Releases everything (focus lost).
  void ReleaseAll(Engine& engine);
  // Space, the pad's A button, or a finger or the mouse button down.
  bool hurryHeld() const {
    return keyHeld_[static_cast<int>(Key::Space)] || drive_.padBrake || mouseDown_ ||
           !fingers_.empty();
  }

 private:
  struct Finger {
    SDL_FingerID id = 0;
    int number = 0;
    Vec2 position;  // pixels, origin lower left
    Vec2 lastReported;
    TouchPhase phase = TouchPhase::Began;
    bool ended = false;
  };
  Vec2 ToPixels(float x, float y, int height) const { return {x, static_cast<float>(height) - y}; }
  Vec2 Canvas(Vec2 px, int w, int h) const { return ui_.ScreenToCanvas(px, w, h); }
  void SetKeyState(Key k, bool held);
  void OpenController();
  // The on-screen control a shortcut key stands for.
  void Shortcut(Key k, bool down);
  void HoldControl(std::string_view name, bool down);

  Engine& engine_;
  rt::UiSystem& ui_;
  Ref<GameObject> heldControl_;  // pressed by a held shortcut key
  std::vector<Finger> fingers_;  // index 0 is the mouse when pressed
  std::vector<Touch> touchScratch_;
  bool keyHeld_[static_cast<int>(Key::Count)] = {};
  bool padKey_[static_cast<int>(Key::Count)] = {};
  bool padWas_[static_cast<int>(Key::Count)] = {};
  DriveKeys drive_;
  SDL_GameController* pad_ = nullptr;
  bool mouseDown_ = false;
};

}  // namespace bl::desktop
