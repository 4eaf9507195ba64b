/*
 * Moves a keyboard or pad focus over the buttons and sliders that could be clicked right now.
 * HandleEvent turns an SDL event into a move, a press or a slider step, and moves run over a list
 * that Candidates rebuilds from the scene each time. The focus is either an object in focused_ or
 * the extra stop flagged by extraFocused_; FocusOn keeps the two exclusive. shown_ is separate, so
 * a hidden ring keeps its place. Update must run each frame to move the focus off a control that
 * was hidden or covered.
 */
#include "desktop/ui_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui.h"
#include "platform/vehicle.h"

namespace bl::desktop {

namespace {

constexpr const char* kPausePanels[] = {"LevelPausePenal", "PausePanel"};

// Shown: active, and neither it nor a parent scaled to nothing (how the game hides controls).
bool Visible(const GameObject& o) {
  if (!o.activeInHierarchy()) return false;
  for (const GameObject* p = &o; p; p = p->parent()) {
    // Either axis at zero is enough, at any level: a parent scaled to (0, 1, 1) hides everything
    // beneath it.
    const Vec3 s = p->transform().localScale();
    if (s.x == 0 || s.y == 0) return false;
  }
  return true;
}

bool IsOrIsUnder(const GameObject* o, const GameObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

Rect RectOf(GameObject& o) {
  UiRect* r = o.GetComponent<UiRect>();
  return r ? r->canvasRect() : Rect{};
}

}  // namespace

bool UiFocus::menuMode() {
  // Checked before the dashboard, because its buttons may still be visible while a pause panel is
  // open.
  for (const char* n : kPausePanels)
    if (GameObject* p = engine_.Find(n); p && p->activeInHierarchy()) return true;
  bool driving = false;
  engine_.ForEachObject([&](GameObject& o) {
    if (driving) return;
    auto* d = o.GetComponent<DashboardButton>();
    driving = d && d->enabled() && Visible(o);
  });
  return !driving;
}

std::vector<UiFocus::Stop> UiFocus::Candidates() {
  std::vector<Stop> out;
  engine_.ForEachObject([&](GameObject& o) {
    if (!Visible(o)) return;
    UiButton* b = o.GetComponent<UiButton>();
    UiSlider* s = o.GetComponent<UiSlider>();
    const bool button = b && b->isLive() && b->interactable;
    const bool slider = s && s->isLive() && s->interactable;
    if (!button && !slider) return;
    const Rect r = RectOf(o);
    if (r.width <= 0 || r.height <= 0) return;
    // The hit may be a child of the control, such as a button's label, so a match on any ancestor
    // counts too.
    if (!IsOrIsUnder(ui_.HitTest(r.Center()), &o)) return;  // under a panel
    out.push_back({&o, r});
  });
  if (extraRect_) out.push_back({nullptr, *extraRect_});
  // Reading order: top to bottom (canvas y grows upwards), then left to right.
  std::stable_sort(out.begin(), out.end(), [](const Stop& a, const Stop& b) {
    const Vec2 ca = a.rect.Center(), cb = b.rect.Center();
    if (std::fabs(ca.y - cb.y) > 30) return ca.y > cb.y;
    return ca.x < cb.x;
  });
  return out;
}

std::optional<UiFocus::Stop> UiFocus::Current() const {
  if (extraFocused_ && extraRect_) return Stop{nullptr, *extraRect_};
  if (GameObject* o = focused_.get()) return Stop{o, RectOf(*o)};
  return std::nullopt;
}

void UiFocus::FocusOn(const Stop& s) {
  extraFocused_ = s.object == nullptr;
  if (s.object)
    focused_ = s.object;
  else
    focused_.reset();
}

void UiFocus::Go(Move m) {
  const std::vector<Stop> all = Candidates();
  if (all.empty()) return;
  const std::optional<Stop> cur = Current();
  // Stops compare by object alone, so a control that has moved is still found, and the extra stop
  // matches through its null object.
  auto it = cur ? std::find(all.begin(), all.end(), *cur) : all.end();
  shown_ = true;
  if (it == all.end()) {
    // With nothing focused, or the focus no longer reachable, a move lands on the first stop,
    // except Previous, which starts from the last.
    FocusOn(m == Move::Previous ? all.back() : all.front());
    return;
  }
  if (m == Move::Next || m == Move::Previous) {
    const size_t i = static_cast<size_t>(it - all.begin());
    // Adding size - 1 steps back without going below zero: with 4 stops, Previous from index 0
    // gives (0 + 3) % 4 = 3, the last one.
    FocusOn(all[(i + (m == Move::Next ? 1 : all.size() - 1)) % all.size()]);
    return;
  }
  const Vec2 from = cur->rect.Center();
  const Vec2 dir = m == Move::Left    ? Vec2{-1, 0}
                   : m == Move::Right ? Vec2{1, 0}
                   : m == Move::Up    ? Vec2{0, 1}
                                      : Vec2{0, -1};
  const Stop* best = nullptr;
  float bestScore = std::numeric_limits<float>::max();
  for (const Stop& o : all) {
    if (o == *cur) continue;
    const Vec2 d = o.rect.Center() - from;
    const float along = d.x * dir.x + d.y * dir.y;
    // Skips what lies behind or level with the focus; with nothing ahead the focus stays put.
    if (along <= 1) continue;
    const float across = std::fabs(d.x * dir.y - d.y * dir.x);
    // Moving right, a control 100 across and 40 up scores 100 + 2 * 40 = 180 and loses to one 150
    // straight ahead.
    const float score = along + 2 * across;  // prefer what lies straight that way
    if (score < bestScore) {
      bestScore = score;
      best = &o;
    }
  }
  if (best) FocusOn(*best);
}

bool UiFocus::Activate() {
  if (!shown_) return false;
  if (extraFocused_ && extraRect_) {
    if (extraActivate_) extraActivate_();
    return true;
  }
  GameObject* o = focused_.get();
  if (!o || !o->GetComponent<UiButton>()) return false;
  // As a pointer press on it, so the UI system (and a replay's record) sees it like a click.
  ui_.ClickAt(RectOf(*o).Center());
  return true;
}

bool UiFocus::Nudge(float by) {
  GameObject* o = focused_.get();
  UiSlider* s = o && shown_ ? o->GetComponent<UiSlider>() : nullptr;
  if (!s) return false;
  // The step is a share of the slider's range: from 0 to 50, a step of 0.1 adds 5, and 48 stops at
  // 50. At the end it still counts as used, so left and right do not leave a slider while the ring
  // shows.
  s->SetValue(std::clamp(s->value() + by * (s->maxValue - s->minValue), s->minValue, s->maxValue));
  return true;
}

bool UiFocus::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    // Only the ring goes; the focus is remembered and the click still reaches the game.
    shown_ = false;
    return false;
  }
  if (e.type == SDL_KEYDOWN) {
    const SDL_Keycode k = e.key.keysym.scancode;
    // Tested ahead of menuMode so that it also works while driving.
    if (k == SDL_SCANCODE_TAB) {
      Go((e.key.keysym.mod & KMOD_SHIFT) ? Move::Previous : Move::Next);
      return true;
    }
    if (!menuMode()) return false;
    switch (k) {
      case SDL_SCANCODE_LEFT:
        if (Nudge(-0.1f)) return true;
        Go(Move::Left);
        return true;
      case SDL_SCANCODE_RIGHT:
        if (Nudge(0.1f)) return true;
        Go(Move::Right);
        return true;
      case SDL_SCANCODE_UP:
        Go(Move::Up);
        return true;
      case SDL_SCANCODE_DOWN:
        Go(Move::Down);
        return true;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER:
        // Key repeats are ignored, so holding Enter presses once.
        return !e.key.repeat && Activate();
      default:
        return false;
    }
  }
  if (e.type == SDL_CONTROLLERBUTTONDOWN && menuMode()) {
    switch (e.cbutton.button) {
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        if (!Nudge(-0.1f)) Go(Move::Left);
        return true;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        if (!Nudge(0.1f)) Go(Move::Right);
        return true;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        Go(Move::Up);
        return true;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        Go(Move::Down);
        return true;
      case SDL_CONTROLLER_BUTTON_A:
        return Activate();
      default:
        return false;
    }
  }
  return false;
}

void UiFocus::SetExtraStop(std::optional<Rect> canvasRect, std::function<void()> activate) {
  extraRect_ = canvasRect;
  extraActivate_ = std::move(activate);
}

void UiFocus::Update() {
  const std::optional<Stop> cur = Current();
  // An extra stop whose rectangle was withdrawn has no Current either, but must go on to be
  // replaced below.
  if (!cur && !extraFocused_) return;
  const std::vector<Stop> all = Candidates();
  if (!cur || std::find(all.begin(), all.end(), *cur) == all.end()) {
    // Gone or covered (a panel opened over it): the focus moves to what is on top now.
    focused_.reset();
    extraFocused_ = false;
    if (shown_ && !all.empty()) FocusOn(all.front());
  }
}

std::optional<Rect> UiFocus::ring() const {
  if (!shown_) return std::nullopt;
  const std::optional<Stop> cur = Current();
  if (!cur) return std::nullopt;
  return cur->rect;
}

}  // namespace bl::desktop
