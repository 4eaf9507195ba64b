#pragma once
// Clean-up hook for scene data: destroys the objects the HUD navigation, vehicle and tween
// packages leave behind, found by these names. The packages must name their objects so.
#include <array>
#include <string_view>

#include "platform/object.h"

namespace bl {

namespace package_objects {
inline constexpr std::string_view HudNavigationCanvas = "HudNavigationCanvas";
inline constexpr std::string_view VehicleCamera = "VehicleCamera";
inline constexpr std::string_view TweenRuntime = "TweenRuntime";
// In the order DestroyMapEtc looks them up.
inline constexpr std::array<std::string_view, 3> LeftBehind = {HudNavigationCanvas, VehicleCamera,
                                                               TweenRuntime};
}  // namespace package_objects

class DestroyOnLoad : public Component {
 public:
  // Destroys each of the three objects that exists; skips the missing ones.
  void DestroyMapEtc();
};

}  // namespace bl
