#pragma once
// Window input to runtime input: the mouse is finger 0 and UI pointer 0, SDL touches are
// fingers 1.. (and UI pointers of the same number), keys set Input keys, and the keyboard and
// a game controller drive the player's vehicle through VehicleSystem::deviceControls.
//
// Default bindings (Bindings::Defaults; the player rebinds them): arrows / WASD drive (down
// reverses), space brakes, H horn, Q / E left / right indicator, L lights, C camera, P or Escape
// pause. Controllers: left stick steers, right trigger drives, left trigger reverses, A brakes,
// B horn, Start pauses, shoulder buttons indicators, X lights, Y camera. Every connected
// controller drives at once, so unplugging one leaves the others in charge.
//
// Besides setting Input keys, the shortcut keys run the named shortcut they stand for (platform/
// ui.h ui_actions) through the UI system, which works the control the HUD registered for it the
// way a finger would: H holds the horn for as long as it is held, P / Escape press pause (or
// resume while paused), Q / E / L / C click the left and right indicator, lights and camera.
#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "runtime/ui_system.h"

namespace bl::desktop {

// Which keys map to which Input key; Key::Count when none.
Key KeyForScancode(SDL_Scancode sc);

// What the player does with keys and pad controls. The driving actions feed the vehicle, the
// others work the on-screen control they stand for (see the file comment).
enum class Action {
  Accelerate,
  Reverse,
  SteerLeft,
  SteerRight,
  Brake,
  Horn,
  Pause,
  LeftIndicator,
  RightIndicator,
  Lights,
  Camera,
  Count
};
inline constexpr int kActionCount = static_cast<int>(Action::Count);
// The action's name in the options file ("accelerate", "steer_left", ...) and on screen.
const char* ActionName(Action a);
const char* ActionLabel(Action a);
std::optional<Action> ActionByName(const std::string& name);

// One pad control: a button, or one direction of an axis (a trigger counts from 0 up).
struct PadControl {
  enum class Kind { None, Button, AxisPlus, AxisMinus } kind = Kind::None;
  int code = 0;  // SDL_GameControllerButton or SDL_GameControllerAxis
  bool operator==(const PadControl&) const = default;
};
// "a", "start", "axis:lefttrigger", "axis:leftx-", ... (SDL's names); empty for none.
std::string PadControlName(const PadControl& c);
std::optional<PadControl> PadControlByName(const std::string& name);

// Keys and pad controls bound to each action; several keys may share one action.
struct Bindings {
  std::array<std::vector<SDL_Scancode>, kActionCount> keys;
  std::array<std::vector<PadControl>, kActionCount> pad;
  static Bindings Defaults();
  bool operator==(const Bindings&) const = default;
};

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
  InputMapper(const InputMapper&) = delete;
  InputMapper& operator=(const InputMapper&) = delete;
  // Replaces the bindings; whatever is held is let go first.
  void SetBindings(const Bindings& b);
  const Bindings& bindings() const { return bindings_; }
  // Opens every game controller already connected (later ones open as they arrive).
  void OpenControllers();
  int openControllerCount() const { return static_cast<int>(pads_.size()); }
  // Feeds one window event (window size in pixels for coordinates).
  void HandleEvent(const SDL_Event& e, int width, int height);
  // Writes this frame's touches, keys and device controls into the engine; call before the
  // runtime's frame.
  void Apply(Engine& engine, int width, int height);
  // Releases everything (focus lost).
  void ReleaseAll(Engine& engine);
  // The brake's key or pad control (Space, the pad's A button), or a finger or the mouse
  // button down.
  bool hurryHeld() const {
    const int brake = static_cast<int>(Action::Brake);
    return actionKey_[brake] || actionPad_[brake] || mouseDown_ || !fingers_.empty();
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
  void OpenController(int deviceIndex);
  // The shortcut an action stands for, run through the UI system.
  void Shortcut(Action a, bool down);
  // 0..1: how far the pads push an action (a button is 0 or 1).
  float PadAmount(Action a) const;

  Engine& engine_;
  rt::UiSystem& ui_;
  std::vector<Finger> fingers_;  // index 0 is the mouse when pressed
  std::vector<Touch> touchScratch_;
  bool keyHeld_[static_cast<int>(Key::Count)] = {};
  Bindings bindings_ = Bindings::Defaults();
  std::vector<SDL_Scancode> scancodesHeld_;
  bool actionKey_[kActionCount] = {};  // held through a key
  bool actionPad_[kActionCount] = {};  // held through a pad
  DriveKeys drive_;
  std::vector<SDL_GameController*> pads_;  // every connected controller drives
  bool mouseDown_ = false;
};

}  // namespace bl::desktop
