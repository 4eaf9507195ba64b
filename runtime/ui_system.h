#pragma once
// Pointer input for the UI: hit-testing by canvas point and routing of press, release, click
// and drag events to components. The desktop feeds it mouse and touch events; tests and the
// autopilot use the helpers at the bottom.
//
// Routing:
//   - The hit is the topmost live object under the point that has an enabled UiImage with
//     raycastTarget, a UiText, or a component that accepts pointers (higher canvas sortOrder
//     first, then later in hierarchy order: later siblings and children over earlier ones).
//   - Press, release and click go to every component that accepts pointers on the first object
//     up the hierarchy from the hit that has one. A click needs the release over that object.
//   - Once the pointer has moved kDragThreshold from the press, drag events go to every live
//     component of the first object up from the hit that has a drag handler (a component
//     overriding OnBeginDrag / OnDrag / OnEndDrag), so a snapping selector beside a scroll view
//     hears the drags too. A drag handled elsewhere cancels the press: no click.
//   - Release and end-of-drag reach their targets even if those were hidden meanwhile, so no
//     control is left looking pressed.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace bl::rt {

class UiSystem {
 public:
  static constexpr float kDragThreshold = 10;  // canvas units
  static constexpr int kHelperPointerId = 99;  // used by ClickAt and Drag

  // `runFrame` lets Drag spread its movement over frames; without it the moves come back to back.
  explicit UiSystem(Engine& engine, std::function<void()> runFrame = {});

  // Topmost hit object at a canvas point, or nullptr.
  GameObject* HitTest(Vec2 canvasPoint);

  void PointerDown(int pointerId, Vec2 canvasPoint);
  void PointerMove(int pointerId, Vec2 canvasPoint);
  void PointerUp(int pointerId, Vec2 canvasPoint);
  // Told of every pointer event, press by name and shortcut fed in, before it is routed (a
  // replay records them). Kinds: 0 press by name, 1 down, 2 move, 3 up, 4 cancel all,
  // 5 shortcut down and 6 shortcut up (by name).
  std::function<void(int kind, int pointerId, Vec2 canvasPoint, std::string_view name)> observer;

  // Ends every press, drag and held shortcut without a click (a scene change, a lost focus).
  void CancelAll();
  bool anyPointerDown() const { return !pointers_.empty(); }

  // A shortcut (see platform/ui.h ui_actions) going down or up. Down works the first live
  // control registered for it with a UiAction whose control takes it: a button is clicked
  // (a hidden or not interactable one passes it on), other controls get a press, release and
  // click, a hold control a press that lasts until the shortcut's up. Returns whether a
  // control took it.
  bool RunAction(std::string_view action, bool down);
  static constexpr int kActionPointerId = 90;  // the pointer shortcuts press with

  // Clicks the UiButton of the first active object with this name, if it is live and
  // interactable. Returns false and logs when there is none.
  bool PressByName(std::string_view name);
  // A press and release at one point. Returns whether a control that takes pointers was there.
  bool ClickAt(Vec2 canvasPoint);
  // Press at `from`, move to `to` over `seconds` (one move per frame), release.
  void Drag(Vec2 from, Vec2 to, double seconds);

  // Screen pixels (origin lower left, as Touch positions) to canvas units.
  Vec2 ScreenToCanvas(Vec2 screenPx, int screenWidth, int screenHeight) const;

 private:
  struct Pointer {
    int id = 0;
    Vec2 pressPosition;
    Vec2 lastPosition;
    Ref<GameObject> pressTarget;  // receives up and click
    Ref<GameObject> dragTarget;   // candidate until dragging starts
    bool dragging = false;
  };
  Pointer* find(int id);
  GameObject* PointerTargetFrom(GameObject* hit) const;
  GameObject* DragTargetFrom(GameObject* hit) const;
  PointerEvent MakeEvent(const Pointer& p, Vec2 position, Vec2 delta) const;
  enum class Hook { Down, Up, Click, BeginDrag, Drag, EndDrag };
  // Delivers to the pointer components (press hooks) or to every component (drag hooks).
  void Send(GameObject& target, Hook hook, const PointerEvent& e, bool liveOnly);
  void Release(Pointer& p, Vec2 position, bool allowClick);
  void HitWalk(GameObject& obj, int sortOrder, Vec2 point);

  bool WorkAction(GameObject& target, bool hold);
  void ReleaseHeld(std::string_view action);

  Engine& engine_;
  std::function<void()> runFrame_;
  std::vector<Pointer> pointers_;
  struct HeldAction {
    std::string action;
    Ref<GameObject> target;
  };
  std::vector<HeldAction> held_;  // hold controls pressed by a shortcut that is still down
  std::vector<Ref<GameObject>> actionScratch_;
  // Hit-test scratch, kept to avoid allocating per event.
  std::vector<GameObject*> roots_;
  GameObject* best_ = nullptr;
  int bestSort_ = 0;
};

}  // namespace bl::rt
