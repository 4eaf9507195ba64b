#pragma once
// The dashboard's indicator and hazard buttons also light the level manager's indicator images
// on the HUD. An image shown lit has its blink animation running and its first child shown.
#include "platform/object.h"
#include "platform/vehicle.h"

namespace bl {

class Game_Managar;

// Shows on `manager`'s two indicator images what a click of a `type` button has just switched
// the vehicle to. Buttons other than the indicators and hazard leave the images alone.
void MirrorIndicatorClick(Game_Managar& manager, DashboardButtonType type, IndicatorState after);

// Subscribes `button` so each click is mirrored on Game_Managar::Instance.
void BindDashboardMirror(DashboardButton& button);

// Placed next to a DashboardButton: binds it at set-up.
class DashboardMirror : public Component {
 public:
  void OnSetUp() override;
};

}  // namespace bl
