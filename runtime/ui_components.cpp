// Layout and behaviour of the UI components declared in platform/ui.h.
#include <cmath>
#include <exception>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace bl {

namespace {

constexpr Rect kCanvasRect{0, 0, kCanvasWidth, kCanvasHeight};

// The rectangle children of `o` are laid out in: its own when it is a canvas or has a rect.
// Objects without either are skipped, so plain grouping objects do not break the layout.
Rect ParentRectOf(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent()) {
    if (p->GetComponent<UiCanvas>()) return kCanvasRect;
    if (const UiRect* r = p->GetComponent<UiRect>()) return r->canvasRect();
  }
  return kCanvasRect;
}

void RunGuarded(Component& c, const char* what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    c.engine().log().Error(std::string(what) + " of '" + c.name() + "': " + e.what());
  }
}

}  // namespace

// ------------------------------------------------------------------------------------ UiRect

Rect UiRect::rect() const {
  const Rect c = canvasRect();
  return {-pivot.x * c.width, -pivot.y * c.height, c.width, c.height};
}

Rect UiRect::canvasRect() const {
  if (gameObject().GetComponent<UiCanvas>()) return kCanvasRect;
  const Rect p = ParentRectOf(gameObject());
  const Vec2 lo{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  const Vec2 hi{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  const Vec2 size = (hi - lo) + sizeDelta;
  // The pivot sits at the anchored position, measured from the pivot's point between the anchors.
  const Vec2 pivotAt{lo.x + (hi.x - lo.x) * pivot.x + anchoredPosition.x,
                     lo.y + (hi.y - lo.y) * pivot.y + anchoredPosition.y};
  return {pivotAt.x - pivot.x * size.x, pivotAt.y - pivot.y * size.y, size.x, size.y};
}

// ----------------------------------------------------------------------------------- UiImage

void UiImage::SetNativeSize() {
  UiRect* r = gameObject().GetComponent<UiRect>();
  if (!r) {
    engine().log().Error("SetNativeSize on '" + name() + "': the object has no UiRect");
    return;
  }
  if (sprite.empty()) return;  // nothing to size to
  // Whatever the anchors, the rectangle ends up exactly the sprite's size.
  const Rect p = ParentRectOf(gameObject());
  r->sizeDelta = {sprite.nativeSize.x - (r->anchorMax.x - r->anchorMin.x) * p.width,
                  sprite.nativeSize.y - (r->anchorMax.y - r->anchorMin.y) * p.height};
}

// ---------------------------------------------------------------------------------- UiButton

bool UiButton::Click() {
  if (!isLive() || !interactable) return false;
  // A listener may add listeners or hide the button; the click runs the ones it started with.
  const std::vector<std::function<void()>> listeners = onClick;
  for (const auto& fn : listeners) {
    if (fn) RunGuarded(*this, "click listener", fn);
  }
  return true;
}

void UiButton::OnPointerDown(const PointerEvent&) {
  if (isLive() && interactable) pressed_ = true;
}

void UiButton::OnPointerUp(const PointerEvent&) { pressed_ = false; }

void UiButton::OnPointerClick(const PointerEvent&) { Click(); }

// ---------------------------------------------------------------------------------- UiSlider

namespace {
float ClampToRange(float v, float a, float b) {
  const float lo = std::min(a, b), hi = std::max(a, b);
  return std::clamp(v, lo, hi);
}
}  // namespace

void UiSlider::SetValue(float v) {
  if (std::isnan(v)) {
    engine().log().Error("slider '" + name() + "': SetValue with NaN ignored");
    return;
  }
  const float next = ClampToRange(v, minValue, maxValue);
  if (next == value_) return;
  value_ = next;
  const auto listeners = onValueChanged;
  for (const auto& fn : listeners) {
    if (fn) RunGuarded(*this, "slider listener", [&] { fn(next); });
  }
}

void UiSlider::SetValueWithoutNotify(float v) {
  if (std::isnan(v)) return;
  value_ = ClampToRange(v, minValue, maxValue);
}

namespace {
// Horizontal slider, minimum at the left edge of its rectangle.
void SetFromPointer(UiSlider& s, const PointerEvent& e) {
  if (!s.isLive() || !s.interactable) return;
  const UiRect* r = s.gameObject().GetComponent<UiRect>();
  if (!r) return;
  const Rect c = r->canvasRect();
  if (!(c.width > 0)) return;
  const float t = Clamp01((e.position.x - c.x) / c.width);
  s.SetValue(s.minValue + (s.maxValue - s.minValue) * t);
}
}  // namespace

void UiSlider::OnPointerDown(const PointerEvent& e) { SetFromPointer(*this, e); }
void UiSlider::OnDrag(const PointerEvent& e) { SetFromPointer(*this, e); }

// ------------------------------------------------------------------------------ UiScrollView

namespace {
Vec2 Masked(const UiScrollView& s, Vec2 v) {
  return {s.horizontal ? v.x : 0.0f, s.vertical ? v.y : 0.0f};
}
}  // namespace

void UiScrollView::OnBeginDrag(const PointerEvent&) {
  if (!isLive()) return;
  dragging_ = true;
  velocity = {};
  lastDelta_ = {};
  lastDragDt_ = 0;
}

void UiScrollView::OnDrag(const PointerEvent& e) {
  if (!dragging_ || !isLive()) return;
  UiRect* c = content.get();
  if (!c) return;
  const Vec2 d = Masked(*this, e.delta);
  c->anchoredPosition += d;
  lastDelta_ += d;  // turned into a velocity by the next late update
}

void UiScrollView::OnEndDrag(const PointerEvent&) { dragging_ = false; }

void UiScrollView::OnLateUpdate() {
  const float dt = engine().time().unscaledDeltaTime();
  if (!(dt > 0)) return;
  if (dragging_) {
    // Follow the finger's speed, smoothed over a few frames.
    const Vec2 now = lastDelta_ / dt;
    velocity = Lerp(velocity, now, dt * 10);
    lastDelta_ = {};
    lastDragDt_ = dt;
    return;
  }
  if (!inertia) {
    velocity = {};
    return;
  }
  if (velocity.x == 0 && velocity.y == 0) return;
  UiRect* c = content.get();
  if (!c) {
    velocity = {};
    return;
  }
  velocity = Masked(*this, velocity * std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt));
  if (velocity.SqrMagnitude() < 1.0f) {
    velocity = {};
    return;
  }
  c->anchoredPosition += velocity * dt;
}

}  // namespace bl
