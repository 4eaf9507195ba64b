/*
 * Turns SDL keyboard, mouse, touch and game controller input into touches, key states, UI actions
 * and vehicle controls. HandleEvent records each event and passes pointer moves and key shortcuts
 * to the UI at once; Apply, called after the events, polls the pads and hands the collected state
 * to the engine. Both keep one pressed flag per action for keys and one for pads; the action is
 * held while either is set, and a shortcut is sent only when that combined state changes. Fingers
 * that have ended stay listed until Apply has reported them. The name functions convert actions
 * and pad controls to text and back.
 */
#include "desktop/input_map.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"
#include "platform/vehicle.h"

namespace bl::desktop {

// A fixed table, separate from the bindings the player can have. Scancodes name the place of a key
// on the keyboard, not its letter, so W, A, S and D keep their shape on other layouts.
// `Key::Count` means no key, and SetKeyState ignores it.
Key KeyForScancode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    case SDL_SCANCODE_W:
      return Key::W;
    case SDL_SCANCODE_A:
      return Key::A;
    case SDL_SCANCODE_S:
      return Key::S;
    case SDL_SCANCODE_D:
      return Key::D;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_H:
      return Key::H;
    case SDL_SCANCODE_P:
      return Key::P;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_Q:
      return Key::Q;
    case SDL_SCANCODE_E:
      return Key::E;
    case SDL_SCANCODE_L:
      return Key::L;
    case SDL_SCANCODE_C:
      return Key::C;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Key::Enter;
    case SDL_SCANCODE_F11:
      return Key::F11;
    default:
      return Key::Count;
  }
}

namespace {

// `name` is the text that ActionByName looks for, so a text holding the old name no longer
// resolves after a rename; `label` can change freely.
struct ActionInfo {
  const char* name;
  const char* label;
};
// Indexed by the value of Action, so the rows must stay in the order of that enum. A row too few
// still compiles and leaves null pointers at the end, which ActionByName would then compare with.
constexpr ActionInfo kActions[kActionCount] = {
    {"accelerate", "Accelerate"},
    {"reverse", "Reverse"},
    {"steer_left", "Steer left"},
    {"steer_right", "Steer right"},
    {"brake", "Brake"},
    {"horn", "Horn"},
    {"pause", "Pause"},
    {"left_indicator", "Left indicator"},
    {"right_indicator", "Right indicator"},
    {"lights", "Lights"},
    {"camera", "Camera"},
};

// A bound pad control counts as pressed from here on (sticks and triggers rest near 0).
constexpr float kPressed = 0.5f;

}  // namespace

const char* ActionName(Action a) {
  int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount ? kActions[i].name : "";
}

const char* ActionLabel(Action a) {
  int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount ? kActions[i].label : "";
}

// Matches the whole name, case included; an unknown name gives no value.
std::optional<Action> ActionByName(const std::string& name) {
  for (int i = 0; i < kActionCount; ++i)
    if (name == kActions[i].name) return static_cast<Action>(i);
  return std::nullopt;
}

// Buttons are written with SDL's own name and axes as "axis:", SDL's name and the direction, so
// the left stick pushed left is "axis:leftx-". The result is empty for an unbound control or a
// code SDL has no name for. PadControlByName reads the same format.
std::string PadControlName(const PadControl& c) {
  switch (c.kind) {
    case PadControl::Kind::None:
      return {};
    case PadControl::Kind::Button: {
      const char* n =
          SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(c.code));
      return n ? n : "";
    }
    case PadControl::Kind::AxisPlus:
    case PadControl::Kind::AxisMinus: {
      const char* n =
          SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(c.code));
      if (!n) return {};
      return std::string("axis:") + n + (c.kind == PadControl::Kind::AxisPlus ? "+" : "-");
    }
  }
  return {};
}

// The reverse of PadControlName: "axis:leftx-" gives the negative half of that axis. An axis
// without a sign counts as positive, so "axis:righttrigger" is accepted too.
std::optional<PadControl> PadControlByName(const std::string& name) {
  if (name.rfind("axis:", 0) == 0) {
    std::string axis = name.substr(5);
    // Must come before the calls to `back()`, which are undefined on an empty string.
    if (axis.empty()) return std::nullopt;
    PadControl::Kind kind = PadControl::Kind::AxisPlus;
    if (axis.back() == '+' || axis.back() == '-') {
      kind = axis.back() == '+' ? PadControl::Kind::AxisPlus : PadControl::Kind::AxisMinus;
      axis.pop_back();
    }
    SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axis.c_str());
    if (a == SDL_CONTROLLER_AXIS_INVALID) return std::nullopt;
    return PadControl{kind, a};
  }
  SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
  if (b == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
  return PadControl{PadControl::Kind::Button, b};
}

// The left stick's x axis serves two actions, its negative half steering left and its positive
// half right. The triggers rest at 0 and only go up, so they use the positive half.
Bindings Bindings::Defaults() {
  Bindings b;
  auto set = [&](Action a, std::vector<SDL_Scancode> keys, std::vector<PadControl> pad) {
    b.keys[static_cast<int>(a)] = std::move(keys);
    b.pad[static_cast<int>(a)] = std::move(pad);
  };
  using K = PadControl::Kind;
  set(Action::Accelerate, {SDL_SCANCODE_UP, SDL_SCANCODE_W},
      {{K::AxisPlus, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}});
  set(Action::Reverse, {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},
      {{K::AxisPlus, SDL_CONTROLLER_AXIS_TRIGGERLEFT}});
  set(Action::SteerLeft, {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},
      {{K::AxisMinus, SDL_CONTROLLER_AXIS_LEFTX}});
  set(Action::SteerRight, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D},
      {{K::AxisPlus, SDL_CONTROLLER_AXIS_LEFTX}});
  set(Action::Brake, {SDL_SCANCODE_SPACE}, {{K::Button, SDL_CONTROLLER_BUTTON_A}});
  set(Action::Horn, {SDL_SCANCODE_H}, {{K::Button, SDL_CONTROLLER_BUTTON_B}});
  set(Action::Pause, {SDL_SCANCODE_P, SDL_SCANCODE_ESCAPE},
      {{K::Button, SDL_CONTROLLER_BUTTON_START}});
  set(Action::LeftIndicator, {SDL_SCANCODE_Q}, {{K::Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}});
  set(Action::RightIndicator, {SDL_SCANCODE_E}, {{K::Button, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}});
  set(Action::Lights, {SDL_SCANCODE_L}, {{K::Button, SDL_CONTROLLER_BUTTON_X}});
  set(Action::Camera, {SDL_SCANCODE_C}, {{K::Button, SDL_CONTROLLER_BUTTON_Y}});
  return b;
}

// Turns held keys and pad amounts into vehicle controls, with no state of its own. Forward and
// backward together cancel: neither branch runs and `c` keeps its initial throttle, yet `active`
// is still true.
VehicleControls DriveControls(const DriveKeys& k, bool& active) {
  VehicleControls c;
  // Left and right keys cancel out. The stick is added once past its dead zone of 0.15 and the sum
  // is clamped: the right key with the stick at 0.5 gives 1, the left key with it gives -0.5.
  float steer = (k.right ? 1.0f : 0.0f) - (k.left ? 1.0f : 0.0f);
  if (std::fabs(k.stickX) > 0.15f) steer += k.stickX;
  c.steering = std::clamp(steer, -1.0f, 1.0f);
  bool forward = k.up || k.accelTrigger > 0.1f;
  bool backward = k.down || k.reverseTrigger > 0.1f;
  if (forward && !backward) {
    // A key means full throttle and wins over the trigger, which passes its own amount: 0.6 pulled
    // gives 0.6.
    c.throttle = k.up ? 1.0f : std::clamp(k.accelTrigger, 0.0f, 1.0f);
  } else if (backward && !forward) {
    c.reverse = true;
    c.throttle = k.down ? 1.0f : std::clamp(k.reverseTrigger, 0.0f, 1.0f);
  }
  // Comes after the throttle is set so that braking overrides it; `reverse` is left as chosen.
  if (k.brake || k.padBrake) {
    c.brake = 1;
    c.throttle = 0;
  }
  // Looks at the inputs and not at the resulting controls, so opposite keys that cancel out still
  // count as the player driving.
  active = forward || backward || k.brake || k.padBrake || k.left || k.right ||
           std::fabs(k.stickX) > 0.15f;
  return c;
}

// The mapper owns the opened controllers, so it must be destroyed before SDL's controller
// subsystem is shut down.
InputMapper::~InputMapper() {
  for (SDL_GameController* p : pads_) SDL_GameControllerClose(p);
}

void InputMapper::SetKeyState(Key k, bool held) {
  if (k == Key::Count) return;
  keyHeld_[static_cast<int>(k)] = held;
}

// Releases everything before the change. The key-up event only updates actions the key is bound to
// now, so an action held through its old key would otherwise stay held.
void InputMapper::SetBindings(const Bindings& b) {
  ReleaseAll(engine_);
  bindings_ = b;
}

namespace {

// The shortcut an action stands for; empty for the driving actions.
std::string_view ShortcutOf(Action a) {
  switch (a) {
    case Action::Horn:
      return ui_actions::Horn;
    case Action::Pause:
      return ui_actions::Pause;
    case Action::LeftIndicator:
      return ui_actions::LeftIndicator;
    case Action::RightIndicator:
      return ui_actions::RightIndicator;
    case Action::Lights:
      return ui_actions::Lights;
    case Action::Camera:
      return ui_actions::Camera;
    // Accelerating, steering, reversing and braking reach the vehicle through DriveControls
    // instead, and the empty name makes Shortcut do nothing.
    default:
      return {};
  }
}

}  // namespace

void InputMapper::Shortcut(Action a, bool down) {
  // Through the UI system, as a finger's presses go, so a recorded run sees them too.
  if (std::string_view name = ShortcutOf(a); !name.empty()) ui_.RunAction(name, down);
}

// Device indices shift as pads come and go, so the instance id decides whether a pad is already
// open. SDL can also announce pads that OpenControllers has found, and this check keeps them from
// being listed twice.
void InputMapper::OpenController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_GameController* p : pads_)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) return;
  // A pad that fails to open is left out, so `pads_` holds no null pointers.
  if (SDL_GameController* p = SDL_GameControllerOpen(deviceIndex)) pads_.push_back(p);
}

void InputMapper::OpenControllers() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenController(i);
}

// Returns the strongest amount, from 0 to 1, among the action's bound controls on all open pads,
// read from SDL at the time of the call.
float InputMapper::PadAmount(Action a) const {
  float most = 0;
  for (const PadControl& c : bindings_.pad[static_cast<int>(a)]) {
    for (SDL_GameController* p : pads_) {
      float v = 0;
      if (c.kind == PadControl::Kind::Button) {
        v = SDL_GameControllerGetButton(p, static_cast<SDL_GameControllerButton>(c.code)) ? 1 : 0;
      } else if (c.kind != PadControl::Kind::None) {
        float axis =
            SDL_GameControllerGetAxis(p, static_cast<SDL_GameControllerAxis>(c.code)) / 32767.0f;
        // Flipping the sign makes each half of an axis its own control, and the clamp below turns
        // the other half into 0. A raw value of -16384 gives 0.5 for AxisMinus and 0 for AxisPlus;
        // -32768 comes out slightly above 1 and is clamped too.
        v = c.kind == PadControl::Kind::AxisPlus ? axis : -axis;
      }
      most = std::max(most, std::clamp(v, 0.0f, 1.0f));
    }
  }
  return most;
}

// `width` and `height` are needed to place pointer positions; the bindings decide which actions a
// key works, while SetKeyState follows the fixed table.
void InputMapper::HandleEvent(const SDL_Event& e, int width, int height) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const SDL_Scancode sc = e.key.keysym.scancode;
      const bool down = e.type == SDL_KEYDOWN;
      SetKeyState(KeyForScancode(sc), down);
      // Removing the code before adding it keeps it in the list at most once, so a single release
      // clears it. The list must be up to date before the actions below are worked out from it.
      std::erase(scancodesHeld_, sc);
      if (down) scancodesHeld_.push_back(sc);
      // One key may be bound to several actions, so the loop goes on after a match.
      for (int i = 0; i < kActionCount; ++i) {
        const auto& keys = bindings_.keys[i];
        if (std::find(keys.begin(), keys.end(), sc) == keys.end()) continue;
        // Compares the combined state of keys and pads: letting go of H while a pad button still
        // holds the horn changes nothing and sends nothing.
        const bool was = actionKey_[i] || actionPad_[i];
        // Looks at all keys of the action, not just this one: with Up and W both held, releasing W
        // leaves it pressed.
        actionKey_[i] = std::any_of(keys.begin(), keys.end(), [&](SDL_Scancode k) {
          return std::find(scancodesHeld_.begin(), scancodesHeld_.end(), k) != scancodesHeld_.end();
        });
        const bool now = actionKey_[i] || actionPad_[i];
        if (was != now) Shortcut(static_cast<Action>(i), now);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      // SDL also sends mouse events made up from touches. The finger events below handle those
      // already, so they are skipped here and in the other mouse cases.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      Vec2 px = ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), height);
      mouseDown_ = true;
      // Number 0 is the mouse. A click that has ended but is still waiting for Apply is removed,
      // so there is at most one entry with that number.
      fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                    [](const Finger& f) { return f.number == 0; }),
                     fingers_.end());
      fingers_.push_back({0, 0, px, px, TouchPhase::Began, false});
      ui_.PointerDown(0, Canvas(px, width, height));
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      Vec2 px = ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), height);
      for (Finger& f : fingers_)
        if (f.number == 0 && !f.ended) f.position = px;
      ui_.PointerMove(0, Canvas(px, width, height));
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      // After ReleaseAll `mouseDown_` is false, so the release of a press that was cancelled is
      // ignored.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
        break;
      Vec2 px = ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), height);
      mouseDown_ = false;
      for (Finger& f : fingers_)
        if (f.number == 0) {
          f.position = px;
          f.ended = true;
        }
      ui_.PointerUp(0, Canvas(px, width, height));
      break;
    }
    case SDL_FINGERDOWN: {
      // Takes the lowest free number from 1 up. An ended finger keeps its number until Apply drops
      // it, so a new finger cannot be mistaken for it.
      int number = 1;
      while (std::any_of(fingers_.begin(), fingers_.end(),
                         [&](const Finger& f) { return f.number == number; }))
        ++number;
      // SDL gives finger positions from 0 to 1 with y down; here y runs up. A touch at 0.25 in a
      // window 800 high is at 600.
      Vec2 px{e.tfinger.x * width, (1 - e.tfinger.y) * height};
      fingers_.push_back({e.tfinger.fingerId, number, px, px, TouchPhase::Began, false});
      ui_.PointerDown(number, Canvas(px, width, height));
      break;
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      Vec2 px{e.tfinger.x * width, (1 - e.tfinger.y) * height};
      for (Finger& f : fingers_) {
        // The mouse entry carries id 0, which could match a real finger, so it is skipped by its
        // number. Ended entries are skipped in case their id is in use again.
        if (f.number == 0 || f.id != e.tfinger.fingerId || f.ended) continue;
        f.position = px;
        if (e.type == SDL_FINGERUP) {
          f.ended = true;
          ui_.PointerUp(f.number, Canvas(px, width, height));
        } else {
          ui_.PointerMove(f.number, Canvas(px, width, height));
        }
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For this event `which` is a device index, but for a removal it is an instance id, so the
      // two cannot be handled alike.
      OpenController(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // The other pads keep driving.
      pads_.erase(std::remove_if(pads_.begin(), pads_.end(),
                                 [&](SDL_GameController* p) {
                                   // A pad stays only if it is not the one named and is still
                                   // attached; the others are closed before their pointers leave
                                   // the list.
                                   if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) !=
                                           e.cdevice.which &&
                                       SDL_GameControllerGetAttached(p))
                                     return false;
                                   SDL_GameControllerClose(p);
                                   return true;
                                 }),
                  pads_.end());
      break;
    default:
      break;
  }
}

// Call it after the frame's events have gone through HandleEvent. It reports touches, then updates
// pad actions, key states and the vehicle's controls.
void InputMapper::Apply(Engine& engine, int width, int height) {
  (void)width;
  (void)height;
  // Touches: report each finger's phase once, then drop the ended ones.
  touchScratch_.clear();
  for (Finger& f : fingers_) {
    Touch t;
    t.fingerId = f.number;
    t.position = f.position;
    // Covers all movement since the last report, however many motion events came in between.
    t.deltaPosition = f.position - f.lastReported;
    // The end is tested first, so a finger that went down and up between two calls is reported as
    // Ended.
    if (f.ended)
      t.phase = TouchPhase::Ended;
    else if (f.phase == TouchPhase::Began)
      t.phase = TouchPhase::Began;
    else
      t.phase = t.deltaPosition.SqrMagnitude() > 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    f.lastReported = f.position;
    // From here on this only says that Began has been reported; the phase sent is worked out anew
    // in each call.
    f.phase = TouchPhase::Moved;
    touchScratch_.push_back(t);
  }
  fingers_.erase(
      std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.ended; }),
      fingers_.end());
  engine.input().SetTouches(touchScratch_);

  // Pads: their actions work the on-screen controls as keys do, and drive.
  for (int i = 0; i < kActionCount; ++i) {
    // Has to be read before `actionPad_` is overwritten, or no change would ever be seen. Key
    // changes were already sent by HandleEvent.
    const bool was = actionKey_[i] || actionPad_[i];
    actionPad_[i] = PadAmount(static_cast<Action>(i)) >= kPressed;
    const bool now = actionKey_[i] || actionPad_[i];
    if (was != now) Shortcut(static_cast<Action>(i), now);
  }
  Input& in = engine.input();
  for (int i = 0; i < static_cast<int>(Key::Count); ++i)
    in.SetKey(static_cast<Key>(i), keyHeld_[i]);

  auto key = [&](Action a) { return actionKey_[static_cast<int>(a)]; };
  // These flags take the keys only. Pad amounts go into fields of their own, so that a half-pulled
  // trigger is not turned into full throttle.
  drive_.up = key(Action::Accelerate);
  drive_.down = key(Action::Reverse);
  drive_.left = key(Action::SteerLeft);
  drive_.right = key(Action::SteerRight);
  drive_.brake = key(Action::Brake);
  drive_.accelTrigger = PadAmount(Action::Accelerate);
  drive_.reverseTrigger = PadAmount(Action::Reverse);
  // Joins the two steering actions into one signed value: the stick halfway to the left gives 0 -
  // 0.5 = -0.5.
  drive_.stickX = PadAmount(Action::SteerRight) - PadAmount(Action::SteerLeft);
  drive_.padBrake = PadAmount(Action::Brake) >= kPressed;
  bool active = false;
  VehicleControls c = DriveControls(drive_, active);
  engine.vehicles().deviceControls = c;
  engine.vehicles().deviceActive = active;
  // The stick doubles as tilt for the tilt scheme.
  in.SetTilt(std::fabs(drive_.stickX) > 0.15f ? drive_.stickX : c.steering);
}

// Lets go of all keys and pointers. Fingers are only marked as ended, so the next Apply still
// reports their end, and the UI is told through one CancelAll instead of single releases.
// `actionPad_` is left alone because Apply reads the pads again.
void InputMapper::ReleaseAll(Engine& engine) {
  std::fill(std::begin(keyHeld_), std::end(keyHeld_), false);
  std::fill(std::begin(actionKey_), std::end(actionKey_), false);
  scancodesHeld_.clear();
  for (Finger& f : fingers_) f.ended = true;
  mouseDown_ = false;
  ui_.CancelAll();
  engine.vehicles().deviceActive = false;
}

}  // namespace bl::desktop
