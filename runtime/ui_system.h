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
  // Told of every pointer event and press by name fed in, before it is routed (a replay
  // records them). Kinds: 0 press by name, 1 down, 2 move, 3 up, 4 cancel all.
  std::function<void(int kind, int pointerId, Vec2 canvasPoint, std::string_view name)> observer;

  // Ends every press and drag without a click (a scene change, a lost window focus).
  void CancelAll();
  bool anyPointerDown() const { return !pointers_.empty(); }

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

  Engine& engine_;
  std::function<void()> runFrame_;
  std::vector<Pointer> pointers_;
  // Hit-test scratch, kept to avoid allocating per event.
  std::vector<GameObject*> roots_;
  GameObject* best_ = nullptr;
  int bestSort_ = 0;
};

}  // namespace bl::rt
