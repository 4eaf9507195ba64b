#include "desktop/input_map.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"
#include "platform/vehicle.h"
#include "scenes/hud_builder.h"
#include "scenes/scene_names.h"

namespace bl::desktop {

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

VehicleControls DriveControls(const DriveKeys& k, bool& active) {
  VehicleControls c;
  float steer = (k.right ? 1.0f : 0.0f) - (k.left ? 1.0f : 0.0f);
  if (std::fabs(k.stickX) > 0.15f) steer += k.stickX;
  c.steering = std::clamp(steer, -1.0f, 1.0f);
  bool forward = k.up || k.accelTrigger > 0.1f;
  bool backward = k.down || k.reverseTrigger > 0.1f;
  if (forward && !backward) {
    c.throttle = k.up ? 1.0f : std::clamp(k.accelTrigger, 0.0f, 1.0f);
  } else if (backward && !forward) {
    c.reverse = true;
    c.throttle = k.down ? 1.0f : std::clamp(k.reverseTrigger, 0.0f, 1.0f);
  }
  if (k.brake || k.padBrake) {
    c.brake = 1;
    c.throttle = 0;
  }
  active = forward || backward || k.brake || k.padBrake || k.left || k.right ||
           std::fabs(k.stickX) > 0.15f;
  return c;
}

InputMapper::~InputMapper() {
  if (pad_) SDL_GameControllerClose(pad_);
}

void InputMapper::SetKeyState(Key k, bool held) {
  if (k == Key::Count) return;
  bool was = keyHeld_[static_cast<int>(k)];
  keyHeld_[static_cast<int>(k)] = held;
  if (was != held) Shortcut(k, held);
}

namespace {

// Pointer hooks of every live component on `obj` that takes pointers, guarded like the UI's own.
void SendPointer(Engine& engine, GameObject& obj, bool down) {
  PointerEvent e;
  e.pointerId = 90;
  for (const auto& c : obj.components()) {
    if (!c->AcceptsPointer() || !c->isLive()) continue;
    try {
      if (down)
        c->OnPointerDown(e);
      else
        c->OnPointerUp(e);
    } catch (const std::exception& ex) {
      engine.log().Error(std::string("shortcut key: ") + ex.what());
    }
  }
}

bool ClickButton(Engine& engine, std::string_view name) {
  GameObject* o = engine.Find(name);
  UiButton* b = o ? o->GetComponent<UiButton>() : nullptr;
  if (!b || !b->isLive()) return false;
  try {
    return b->Click();
  } catch (const std::exception& ex) {
    engine.log().Error(std::string("shortcut key: ") + ex.what());
    return false;
  }
}

void ClickDashboard(Engine& engine, DashboardButtonType type) {
  DashboardButton* found = nullptr;
  engine.ForEachObject([&](GameObject& o) {
    if (found || !o.activeInHierarchy()) return;
    auto* d = o.GetComponent<DashboardButton>();
    if (d && d->enabled() && d->type == type) found = d;
  });
  if (!found) return;
  try {
    found->Click();
  } catch (const std::exception& ex) {
    engine.log().Error(std::string("shortcut key: ") + ex.what());
  }
}

}  // namespace

void InputMapper::HoldControl(std::string_view name, bool down) {
  if (down) {
    GameObject* o = engine_.Find(name);
    if (!o) return;
    heldControl_ = o;
    SendPointer(engine_, *o, true);
  } else if (GameObject* o = heldControl_.get()) {
    SendPointer(engine_, *o, false);
    heldControl_.reset();
  }
}

void InputMapper::Shortcut(Key k, bool down) {
  switch (k) {
    case Key::H:
      if (down && !engine_.Find(scenes::hud_names::Horn))
        ClickButton(engine_, scenes::hud_names::BusHorn);
      else
        HoldControl(scenes::hud_names::Horn, down);
      break;
    case Key::P:
    case Key::Escape:
      if (down && !ClickButton(engine_, scenes::names::BusPause))
        ClickButton(engine_, scenes::names::BusResume);
      break;
    case Key::Q:
      if (down) ClickDashboard(engine_, DashboardButtonType::LeftIndicator);
      break;
    case Key::E:
      if (down) ClickDashboard(engine_, DashboardButtonType::RightIndicator);
      break;
    case Key::L:
      if (down) ClickDashboard(engine_, DashboardButtonType::Lights);
      break;
    case Key::C:
      if (down) ClickDashboard(engine_, DashboardButtonType::Camera);
      break;
    default:
      break;
  }
}

void InputMapper::OpenController() {
  if (pad_) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i)) {
      pad_ = SDL_GameControllerOpen(i);
      if (pad_) return;
    }
  }
}

void InputMapper::HandleEvent(const SDL_Event& e, int width, int height) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      SetKeyState(KeyForScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      Vec2 px = ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), height);
      mouseDown_ = true;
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
      int number = 1;
      while (std::any_of(fingers_.begin(), fingers_.end(),
                         [&](const Finger& f) { return f.number == number; }))
        ++number;
      Vec2 px{e.tfinger.x * width, (1 - e.tfinger.y) * height};
      fingers_.push_back({e.tfinger.fingerId, number, px, px, TouchPhase::Began, false});
      ui_.PointerDown(number, Canvas(px, width, height));
      break;
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      Vec2 px{e.tfinger.x * width, (1 - e.tfinger.y) * height};
      for (Finger& f : fingers_) {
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
      OpenController();
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
      }
      break;
    default:
      break;
  }
}

void InputMapper::Apply(Engine& engine, int width, int height) {
  (void)width;
  (void)height;
  // Touches: report each finger's phase once, then drop the ended ones.
  touchScratch_.clear();
  for (Finger& f : fingers_) {
    Touch t;
    t.fingerId = f.number;
    t.position = f.position;
    t.deltaPosition = f.position - f.lastReported;
    if (f.ended)
      t.phase = TouchPhase::Ended;
    else if (f.phase == TouchPhase::Began)
      t.phase = TouchPhase::Began;
    else
      t.phase = t.deltaPosition.SqrMagnitude() > 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    f.lastReported = f.position;
    f.phase = TouchPhase::Moved;
    touchScratch_.push_back(t);
  }
  fingers_.erase(
      std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.ended; }),
      fingers_.end());
  engine.input().SetTouches(touchScratch_);

  // Controller state as keys and axes.
  std::fill(std::begin(padKey_), std::end(padKey_), false);
  drive_.stickX = drive_.accelTrigger = drive_.reverseTrigger = 0;
  drive_.padBrake = false;
  if (pad_) {
    auto axis = [&](SDL_GameControllerAxis a) {
      return SDL_GameControllerGetAxis(pad_, a) / 32767.0f;
    };
    auto button = [&](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(pad_, b) != 0;
    };
    drive_.stickX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    drive_.accelTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    drive_.reverseTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    drive_.padBrake = button(SDL_CONTROLLER_BUTTON_A);
    padKey_[static_cast<int>(Key::Space)] = drive_.padBrake;
    padKey_[static_cast<int>(Key::H)] = button(SDL_CONTROLLER_BUTTON_B);
    padKey_[static_cast<int>(Key::P)] = button(SDL_CONTROLLER_BUTTON_START);
    padKey_[static_cast<int>(Key::Q)] = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    padKey_[static_cast<int>(Key::E)] = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    padKey_[static_cast<int>(Key::C)] = button(SDL_CONTROLLER_BUTTON_Y);
    padKey_[static_cast<int>(Key::L)] = button(SDL_CONTROLLER_BUTTON_X);
  }
  Input& in = engine.input();
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    bool held = keyHeld_[i] || padKey_[i];
    if (padKey_[i] != padWas_[i] && !keyHeld_[i]) Shortcut(static_cast<Key>(i), padKey_[i]);
    padWas_[i] = padKey_[i];
    in.SetKey(static_cast<Key>(i), held);
  }

  auto held = [&](Key k) { return keyHeld_[static_cast<int>(k)]; };
  drive_.up = held(Key::Up) || held(Key::W);
  drive_.down = held(Key::Down) || held(Key::S);
  drive_.left = held(Key::Left) || held(Key::A);
  drive_.right = held(Key::Right) || held(Key::D);
  drive_.brake = held(Key::Space);
  bool active = false;
  VehicleControls c = DriveControls(drive_, active);
  engine.vehicles().deviceControls = c;
  engine.vehicles().deviceActive = active;
  // The stick doubles as tilt for the tilt scheme.
  in.SetTilt(std::fabs(drive_.stickX) > 0.15f ? drive_.stickX : c.steering);
}

void InputMapper::ReleaseAll(Engine& engine) {
  std::fill(std::begin(keyHeld_), std::end(keyHeld_), false);
  HoldControl({}, false);
  for (Finger& f : fingers_) f.ended = true;
  mouseDown_ = false;
  ui_.CancelAll();
  engine.vehicles().deviceActive = false;
}

}  // namespace bl::desktop
