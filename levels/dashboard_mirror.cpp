/*
 * Copies the vehicle's indicator state onto two HUD images when a dashboard button is clicked.
 * DashboardMirror subscribes at set-up; from then on each click runs MirrorIndicatorClick with the
 * state after the click, so the images need no state of their own.
 */
#include "levels/dashboard_mirror.h"

#include "levels/game_managar.h"
#include "platform/animation.h"
#include "platform/engine.h"

namespace bl {
namespace {

// An image without an animator or a child is accepted; that part is skipped.
void ShowLit(UiImage& image, bool lit) {
  GameObject& obj = image.gameObject();
  if (auto* blink = obj.GetComponent<Animator>()) blink->SetEnabled(lit);
  if (obj.childCount() > 0) obj.child(0)->SetActive(lit);
}

}  // namespace

void MirrorIndicatorClick(Game_Managar& manager, DashboardButtonType type, IndicatorState after) {
  switch (type) {
    case DashboardButtonType::LeftIndicator:
      if (after == IndicatorState::Left) {
        ShowLit(*manager.LeftIndicatorBtn, true);
        ShowLit(*manager.RightIndicatorBtn, false);
      } else {
        ShowLit(*manager.LeftIndicatorBtn, false);
      }
      break;
    case DashboardButtonType::RightIndicator:
      if (after == IndicatorState::Right) {
        ShowLit(*manager.LeftIndicatorBtn, false);
        ShowLit(*manager.RightIndicatorBtn, true);
      } else {
        ShowLit(*manager.RightIndicatorBtn, false);
      }
      break;
    case DashboardButtonType::Hazard: {
      // Both images go dark unless the click left all indicators on.
      bool on = after == IndicatorState::All;
      ShowLit(*manager.LeftIndicatorBtn, on);
      ShowLit(*manager.RightIndicatorBtn, on);
      break;
    }
    default:
      break;
  }
}

void BindDashboardMirror(DashboardButton& button) {
  button.onClicked.push_back([](DashboardButtonType type, IndicatorState, IndicatorState after) {
    // Instance is looked up at click time, not when binding, so a button can be bound before the
    // manager is set up.
    MirrorIndicatorClick(*Game_Managar::Instance, type, after);
  });
}

void DashboardMirror::OnSetUp() {
  auto* button = gameObject().GetComponent<DashboardButton>();
  if (!button) {
    engine().log().Error("DashboardMirror: no dashboard button on " + name());
    return;
  }
  BindDashboardMirror(*button);
}

}  // namespace bl
