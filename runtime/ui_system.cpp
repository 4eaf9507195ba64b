/*
 * Turns raw pointer input, shortcuts and scripted presses into hook calls on UI components. A
 * press is hit-tested once and its press and drag targets are kept with the pointer, so later
 * moves and the release go to those objects whatever lies under the finger. Shortcuts bypass
 * hit-testing and keep their own list of held controls. Handlers may press, release, hide or
 * destroy things in the middle of a call, so targets are held through Ref and list entries are
 * looked up again or copied around sends.
 */
#include "runtime/ui_system.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "runtime/runtime_access.h"

namespace bl::rt {

namespace {

// Decides what stops a press, not what handles it: an enabled image or text without any handler
// still covers what lies behind it.
bool IsHitTarget(const GameObject& o) {
  if (!o.GetComponent<UiRect>()) return false;
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* img = dynamic_cast<const UiImage*>(c.get()); img && img->raycastTarget) return true;
    if (dynamic_cast<const UiText*>(c.get())) return true;
    if (c->AcceptsPointer()) return true;
  }
  return false;
}

bool HasLivePointerComponent(const GameObject& o) {
  for (const auto& c : o.components())
    if (c->AcceptsPointer() && c->isLive()) return true;
  return false;
}

bool HasLiveDragHandler(const GameObject& o) {
  for (const auto& c : o.components())
    if (RuntimeAccess::Hooks(*c).drag && c->isLive()) return true;
  return false;
}

// Indexed by the numeric value of Hook, so the names must keep the order of that enum.
const char* HookName(int hook) {
  static const char* const names[] = {"OnPointerDown", "OnPointerUp", "OnPointerClick",
                                      "OnBeginDrag",   "OnDrag",      "OnEndDrag"};
  return names[hook];
}

}  // namespace

UiSystem::UiSystem(Engine& engine, std::function<void()> runFrame)
    : engine_(engine), runFrame_(std::move(runFrame)) {
  pointers_.reserve(4);
}

// ----------------------------------------------------------------------------- hit-testing

void UiSystem::HitWalk(GameObject& obj, int sortOrder, Vec2 point) {
  if (!obj.activeSelf() || obj.destroyRequested()) return;  // the whole subtree is out
  // A UI object scaled to nothing (the finish line shrinks the driving controls so) is neither
  // seen nor pressed, though it stays active.
  const Vec3 scale = obj.transform().localScale();
  if (scale.x == 0 || scale.y == 0) return;
  if (const UiCanvas* canvas = obj.GetComponent<UiCanvas>()) {
    if (!canvas->enabled()) return;  // a switched-off canvas shows nothing
    // A nested canvas replaces the inherited order for its whole subtree. With orders 5, 0, 5 met
    // in that sequence and all under the point, the third wins: the second is lower and the last
    // equals the best.
    sortOrder = canvas->sortOrder;
  }
  // Later in the walk is drawn later, so it wins ties of sort order.
  if ((!best_ || sortOrder >= bestSort_) && IsHitTarget(obj) &&
      obj.GetComponent<UiRect>()->canvasRect().Contains(point)) {
    best_ = &obj;
    bestSort_ = sortOrder;
  }
  const auto& children = obj.children();
  // Children come after their parent, so at equal order a child covers it.
  for (size_t i = 0; i < children.size(); ++i) HitWalk(*children[i], sortOrder, point);
}

GameObject* UiSystem::HitTest(Vec2 point) {
  roots_.clear();
  engine_.ForEachObject([this](GameObject& o) {
    if (!o.parent()) roots_.push_back(&o);
  });
  best_ = nullptr;
  bestSort_ = 0;
  for (GameObject* root : roots_) HitWalk(*root, 0, point);
  return best_;
}

// Climbs from the object hit, so a press on a label inside a button reaches the button. The press
// and drag searches are separate and may end at different ancestors.
GameObject* UiSystem::PointerTargetFrom(GameObject* hit) const {
  for (GameObject* o = hit; o; o = o->parent())
    if (HasLivePointerComponent(*o)) return o;
  return nullptr;
}

GameObject* UiSystem::DragTargetFrom(GameObject* hit) const {
  for (GameObject* o = hit; o; o = o->parent())
    if (HasLiveDragHandler(*o)) return o;
  return nullptr;
}

// --------------------------------------------------------------------------------- routing

UiSystem::Pointer* UiSystem::find(int id) {
  for (auto& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

PointerEvent UiSystem::MakeEvent(const Pointer& p, Vec2 position, Vec2 delta) const {
  PointerEvent e;
  e.pointerId = p.id;
  e.position = position;
  e.delta = delta;
  e.pressPosition = p.pressPosition;
  return e;
}

// Down, Click, BeginDrag and Drag are sent with liveOnly; Up and EndDrag without it, so a control
// hidden during a press still hears that it ended. The drag hooks skip the AcceptsPointer test.
void UiSystem::Send(GameObject& target, Hook hook, const PointerEvent& e, bool liveOnly) {
  // Checked before each component, since the previous handler may have destroyed the object.
  Ref<GameObject> alive(&target);
  const bool pressHook = hook == Hook::Down || hook == Hook::Up || hook == Hook::Click;
  // By index: a handler may add components or hide the object.
  for (size_t i = 0; alive && i < target.components().size(); ++i) {
    Component* c = target.components()[i].get();
    if (pressHook && !c->AcceptsPointer()) continue;
    if (liveOnly && !c->isLive()) continue;
    try {
      switch (hook) {
        case Hook::Down:
          c->OnPointerDown(e);
          break;
        case Hook::Up:
          c->OnPointerUp(e);
          break;
        case Hook::Click:
          c->OnPointerClick(e);
          break;
        case Hook::BeginDrag:
          c->OnBeginDrag(e);
          break;
        case Hook::Drag:
          c->OnDrag(e);
          break;
        case Hook::EndDrag:
          c->OnEndDrag(e);
          break;
      }
    } catch (const std::exception& ex) {
      engine_.log().Error(std::string(HookName(static_cast<int>(hook))) + " of '" + target.name() +
                          "': " + ex.what());
    }
  }
}

void UiSystem::PointerDown(int pointerId, Vec2 point) {
  if (observer) observer(1, pointerId, point, {});
  if (Pointer* old = find(pointerId)) Release(*old, old->lastPosition, false);  // missed release
  Pointer p;
  p.id = pointerId;
  p.pressPosition = p.lastPosition = point;
  GameObject* hit = HitTest(point);
  p.pressTarget = PointerTargetFrom(hit);
  p.dragTarget = DragTargetFrom(hit);
  // Stored before Down is sent, so a handler that cancels or releases pointers finds this one. The
  // event is built from the local copy, which stays valid if the vector moves.
  pointers_.push_back(p);
  if (GameObject* t = p.pressTarget.get()) Send(*t, Hook::Down, MakeEvent(p, point, {}), true);
}

void UiSystem::PointerMove(int pointerId, Vec2 point) {
  if (observer) observer(2, pointerId, point, {});
  Pointer* p = find(pointerId);
  if (!p) return;  // hovering: nothing listens
  const Vec2 delta = point - p->lastPosition;
  // Updated even below the drag threshold, so the first drag delta covers only the move that
  // crossed it, not the whole way from the press.
  p->lastPosition = point;
  if (!p->dragging) {
    GameObject* dt = p->dragTarget.get();
    if (!dt || (point - p->pressPosition).Magnitude() < kDragThreshold) return;
    p->dragging = true;
    GameObject* press = p->pressTarget.get();
    // When one object is both targets it keeps the press, and can still be clicked after the drag.
    if (press && press != dt) {
      // The drag takes the pointer over: the pressed control lets go without a click.
      Send(*press, Hook::Up, MakeEvent(*p, point, delta), false);
      p->pressTarget.reset();
    }
    Send(*dt, Hook::BeginDrag, MakeEvent(*p, point, delta), true);
    p = find(pointerId);  // a handler may have pressed or released pointers
    if (!p) return;
  }
  if (GameObject* dt = p->dragTarget.get())
    Send(*dt, Hook::Drag, MakeEvent(*p, point, delta), true);
}

void UiSystem::PointerUp(int pointerId, Vec2 point) {
  if (observer) observer(3, pointerId, point, {});
  Pointer* p = find(pointerId);
  if (!p) return;
  // A release at a new position counts as a move first, so a quick swipe can still start a drag
  // and the drag reaches the final point.
  if (!(point == p->lastPosition)) {
    PointerMove(pointerId, point);
    p = find(pointerId);
    if (!p) return;
  }
  Release(*p, point, true);
}

void UiSystem::Release(Pointer& pointer, Vec2 point, bool allowClick) {
  const Pointer p = pointer;  // handlers may press new pointers, moving the vector
  // The index comes from the address, so the argument must be an element of pointers_. Erasing
  // before any handler runs keeps a nested cancel from releasing the same pointer twice.
  pointers_.erase(pointers_.begin() + (&pointer - pointers_.data()));
  const PointerEvent e = MakeEvent(p, point, {});
  if (GameObject* press = p.pressTarget.get()) {
    Send(*press, Hook::Up, e, false);
    // Hit-tested after Up has run, so a handler that hides or covers the control also prevents the
    // click. Sliding off the control before release does the same.
    if (allowClick && p.pressTarget.get() && PointerTargetFrom(HitTest(point)) == press)
      Send(*press, Hook::Click, e, true);
  }
  if (p.dragging) {
    if (GameObject* dt = p.dragTarget.get()) Send(*dt, Hook::EndDrag, e, false);
  }
}

void UiSystem::CancelAll() {
  if (observer) observer(4, 0, {}, {});
  while (!pointers_.empty()) Release(pointers_.back(), pointers_.back().lastPosition, false);
  // An empty action matches every held shortcut.
  ReleaseHeld({});
}

// ------------------------------------------------------------------------------- shortcuts

bool UiSystem::RunAction(std::string_view action, bool down) {
  if (observer) observer(down ? 5 : 6, kActionPointerId, {}, action);
  if (!down) {
    // Looked up before the release empties the list; the result tells whether this key-up let go
    // of anything.
    const bool any = std::any_of(held_.begin(), held_.end(),
                                 [&](const HeldAction& h) { return h.action == action; });
    ReleaseHeld(action);
    return any;
  }
  // Gathered first: working a control may create, hide or destroy objects.
  std::vector<Ref<GameObject>> candidates;
  // Borrows the scratch vector's storage. A handler that runs another action meanwhile finds the
  // member empty and cannot disturb this list.
  candidates.swap(actionScratch_);
  candidates.clear();
  engine_.ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy() || o.destroyRequested()) return;
    for (const auto& c : o.components()) {
      auto* a = dynamic_cast<const UiAction*>(c.get());
      if (a && a->enabled() && a->action == action) {
        candidates.emplace_back(&o);
        return;
      }
    }
  });
  bool taken = false;
  for (const Ref<GameObject>& ref : candidates) {
    GameObject* o = ref.get();
    // An earlier candidate's handlers may have destroyed or hidden this one since it was gathered.
    if (!o || !o->activeInHierarchy()) continue;
    const UiAction* a = nullptr;
    for (const auto& c : o->components())
      if (auto* each = dynamic_cast<const UiAction*>(c.get());
          each && each->isLive() && each->action == action)
        a = each;
    if (!a) continue;
    if (a->hold) {
      ReleaseHeld(action);  // a second key of the same shortcut presses nothing new
      // Recorded before Down is sent, so a cancel from inside the handler can already release it.
      held_.push_back({std::string(action), ref});
    }
    if (WorkAction(*o, a->hold)) {
      taken = true;
      break;
    }
    // A hold is refused only before any handler runs, so the last entry is still the one just
    // added.
    if (a->hold) held_.pop_back();
  }
  candidates.clear();
  actionScratch_.swap(candidates);
  return taken;
}

bool UiSystem::WorkAction(GameObject& target, bool hold) {
  PointerEvent e;
  e.pointerId = kActionPointerId;
  // A tap on a button goes straight to Click, without Down or Up. Other controls get the full
  // Down, Up, Click sequence, and a hold gets Down alone, its Up coming from ReleaseHeld.
  if (!hold) {
    if (UiButton* b = target.GetComponent<UiButton>()) {
      if (!b->isLive() || !b->interactable) return false;
      try {
        return b->Click();
      } catch (const std::exception& ex) {
        engine_.log().Error("shortcut of '" + target.name() + "': " + ex.what());
        return false;
      }
    }
  }
  if (!HasLivePointerComponent(target)) return false;
  Ref<GameObject> alive(&target);
  Send(target, Hook::Down, e, true);
  if (!hold && alive) {
    Send(target, Hook::Up, e, false);
    if (alive) Send(target, Hook::Click, e, true);
  }
  return true;
}

void UiSystem::ReleaseHeld(std::string_view action) {
  // Released even if hidden meanwhile, as a finger's release is.
  for (size_t i = 0; i < held_.size();) {
    if (!action.empty() && held_[i].action != action) {
      ++i;
      continue;
    }
    Ref<GameObject> target = held_[i].target;
    // Removed before Up is sent, so a nested release cannot send it again. The index stays put
    // because the next entry has moved into this slot.
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    PointerEvent e;
    e.pointerId = kActionPointerId;
    if (GameObject* o = target.get()) Send(*o, Hook::Up, e, false);
  }
}

// --------------------------------------------------------------------------------- helpers

bool UiSystem::PressByName(std::string_view name) {
  // Works by name alone, without a hit test, so a button covered by something else can still be
  // pressed.
  if (observer) observer(0, 0, {}, name);
  GameObject* obj = engine_.Find(name);
  UiButton* button = obj ? obj->GetComponent<UiButton>() : nullptr;
  if (!button || !button->isLive() || !button->interactable) {
    engine_.log().Write("ui: no live interactable button named \"" + std::string(name) + "\"");
    return false;
  }
  return button->Click();
}

bool UiSystem::ClickAt(Vec2 point) {
  // Found before the press, because the handlers may change the scene. The result says that a live
  // control was there, not that its click ran.
  GameObject* target = PointerTargetFrom(HitTest(point));
  PointerDown(kHelperPointerId, point);
  PointerUp(kHelperPointerId, point);
  return target != nullptr;
}

void UiSystem::Drag(Vec2 from, Vec2 to, double seconds) {
  const double frame =
      engine_.time().unscaledDeltaTime() > 0 ? engine_.time().unscaledDeltaTime() : 1.0 / 60;
  // The small subtraction keeps rounding noise from adding a frame: 0.1 s at 1/60 s per frame
  // takes 6 steps. A duration of 0 still makes one move.
  const int steps = std::max(1, static_cast<int>(std::ceil(seconds / frame - 1e-9)));
  PointerDown(kHelperPointerId, from);
  for (int i = 1; i <= steps; ++i) {
    PointerMove(kHelperPointerId, Lerp(from, to, static_cast<float>(i) / steps));
    // One frame runs after each move, so per-frame updates such as scroll velocity see the drag as
    // it progresses.
    if (runFrame_) runFrame_();
  }
  PointerUp(kHelperPointerId, to);
}

Vec2 UiSystem::ScreenToCanvas(Vec2 px, int w, int h) const {
  // A window without area would divide by zero, so the point is returned unscaled. Otherwise each
  // axis scales on its own: the middle of the window maps to the middle of the canvas whatever its
  // proportions.
  if (w <= 0 || h <= 0) return px;
  return {px.x * kCanvasWidth / static_cast<float>(w),
          px.y * kCanvasHeight / static_cast<float>(h)};
}

}  // namespace bl::rt
