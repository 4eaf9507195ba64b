#pragma once
// Names of scene objects that tools outside the scenes press or look up (the autopilot, the
// headless player, tests that play the game through its controls).
#include <string>
#include <string_view>

namespace bl::scenes::names {

// Cargo panel: one button per cargo choice 0..8, and the confirm button.
inline std::string CargoButton(int i) { return "CargoBtn" + std::to_string(i); }
inline constexpr std::string_view CargoConfirm = "SelectCargoBtn";

}  // namespace bl::scenes::names
