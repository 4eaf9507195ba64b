#pragma once
// Names of scene objects that tools outside the scenes press or look up (the autopilot, the
// headless player, tests that play the game through its controls).
#include <string>
#include <string_view>

namespace bl::scenes::names {

// Cargo panel: one button per cargo choice 0..8, and the confirm button.
inline std::string CargoButton(int i) { return "CargoBtn" + std::to_string(i); }
inline constexpr std::string_view CargoConfirm = "SelectCargoBtn";

// Bus level HUD and panels (BusGameScene).
inline constexpr std::string_view BusNext = "NextBtn";        // completion: next level
inline constexpr std::string_view BusRestart = "RestartBtn";  // completion: same level
inline constexpr std::string_view BusHome = "HomeBtn";        // completion: menu
inline constexpr std::string_view BusFailRestart = "FailRestartBtn";
inline constexpr std::string_view BusFailHome = "FailHomeBtn";
inline constexpr std::string_view BusPause = "PauseBtn";
inline constexpr std::string_view BusResume = "ResumeBtn";
inline constexpr std::string_view BusPauseHome = "PauseHomeBtn";
// Control schemes 0 touch buttons, 1 steering wheel, 2 tilt, in the pause panel.
inline std::string BusControlScheme(int i) {
  static constexpr const char* kNames[] = {"TouchControlBtn", "WheelControlBtn", "TiltControlBtn"};
  return i >= 0 && i < 3 ? kNames[i] : "ControlBtn" + std::to_string(i);
}

}  // namespace bl::scenes::names
