#pragma once
// Keyboard and pad use of the game's own menus and panels: a focus that moves between the
// buttons and sliders on screen, shown as a ring round the focused control.
//
// In the menus (no vehicle being driven, or a pause panel open) the arrow keys and the pad's
// d-pad move the focus to the nearest control that way, Tab / Shift+Tab go through them in
// reading order, Enter or the pad's A button press the focused button, and left / right move a
// focused slider. While driving, those keys drive; Tab still moves the focus. Only controls on
// top at their centre count (a panel hides what lies under it). A mouse press hides the ring.
#include <SDL.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/engine.h"
#include "runtime/ui_system.h"

namespace bl::desktop {

class UiFocus {
 public:
  UiFocus(Engine& engine, rt::UiSystem& ui) : engine_(engine), ui_(ui) {}
  // True when the event moved or used the focus (the game should not also act on it).
  bool HandleEvent(const SDL_Event& e);
  // Once per frame, after the runtime's frame: drops a focus on a control that went away.
  void Update();
  // Whether the keys steer menus rather than a vehicle now.
  bool menuMode();
  GameObject* focused() const { return focused_.get(); }
  // The focused control's canvas rectangle while the ring shows.
  std::optional<Rect> ring() const;
  // A button drawn outside the game's UI (the options screen's entry) that the focus also
  // stops at. Set every frame: nullopt while it does not show.
  void SetExtraStop(std::optional<Rect> canvasRect, std::function<void()> activate);
  bool extraFocused() const { return extraFocused_ && extraRect_.has_value(); }

 private:
  enum class Move { Left, Right, Up, Down, Next, Previous };
  struct Stop {
    GameObject* object = nullptr;  // null: the extra stop
    Rect rect;
    bool operator==(const Stop& o) const { return object == o.object; }
  };
  std::vector<Stop> Candidates();
  std::optional<Stop> Current() const;
  void FocusOn(const Stop& s);
  void Go(Move m);
  bool Activate();
  bool Nudge(float by);

  Engine& engine_;
  rt::UiSystem& ui_;
  Ref<GameObject> focused_;
  bool extraFocused_ = false;
  bool shown_ = false;
  std::optional<Rect> extraRect_;
  std::function<void()> extraActivate_;
};

}  // namespace bl::desktop
