#pragma once
// "GameScene": the cargo missions' gameplay scene, added beside an environment scene. The
// mission controller with its HUD and panels, the player's truck (trailers and loads, paint,
// guidance arrow, traffic contacts), the cameras and sounds, and one level group per cargo
// environment and level read from assets/levels/cargo_<environment>_<index>.json.
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace bl::scenes {

// Buttons of the cargo HUD and panels (the cargo panel's are in scenes/scene_names.h).
namespace cargo_names {
inline constexpr std::string_view Pause = "CargoPauseBtn";
inline constexpr std::string_view Resume = "CargoResumeBtn";
// The mission controller's own numbering: 0 steering wheel, 1 touch buttons, 2 tilt.
inline std::string ControlScheme(int ct) {
  static constexpr const char* kNames[] = {"CargoWheelBtn", "CargoTouchBtn", "CargoTiltBtn"};
  return ct >= 0 && ct < 3 ? kNames[ct] : "CargoControlBtn" + std::to_string(ct);
}
inline constexpr std::string_view PauseHome = "CargoPauseHomeBtn";
inline constexpr std::string_view PauseReplay = "CargoPauseReplayBtn";
inline constexpr std::string_view Next = "CargoNextBtn";
inline constexpr std::string_view Replay = "CargoReplayBtn";
inline constexpr std::string_view Home = "CargoHomeBtn";
inline constexpr std::string_view FailReplay = "CargoFailReplayBtn";
inline constexpr std::string_view FailHome = "CargoFailHomeBtn";
}  // namespace cargo_names

// Objects of the scene that tests look up.
namespace cargo_objects {
inline constexpr std::string_view Controller = "Game_Controller";
inline constexpr std::string_view Truck = "PlayerTruck";
inline constexpr std::string_view Arrow = "Directional_Arrow";
// The loading point: the arrow's first target is found under this name.
inline constexpr std::string_view LoadingPoint = "Checkpoint";
}  // namespace cargo_objects

inline constexpr int kCargoLevelsPerEnvironment = 5;
// Cargo numbering of the environments: 0 Autumn, 1 Snow, 2 Night, 3 Day.
inline constexpr const char* kCargoEnvironments[4] = {"Autumn", "Snow", "Night", "Day"};

struct CargoGameSceneOptions {
  std::string assetDir;  // level files under <assetDir>/levels; empty: the game's own assets
};

void BuildCargoGameScene(Scene& scene);
void BuildCargoGameScene(Scene& scene, const CargoGameSceneOptions& options);

}  // namespace bl::scenes
