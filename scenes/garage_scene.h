#pragma once
// The garage menu scene: the garage menu (main panel, garage of six buses with their prices,
// five modes of which three start closed, one level panel per mode, offer panels with close
// buttons, loading panels, sound, coins, quit and link), the promotion pair and an instruction
// text. A level button starts the bus level behind it (shell/garage_levels).
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace bl::scenes {

namespace garage_names {
inline constexpr std::string_view Play = "GaragePlayBtn";
inline constexpr std::string_view Sound = "GarageSoundBtn";
inline constexpr std::string_view Quit = "GarageQuitBtn";
inline constexpr std::string_view Link = "GarageLinkBtn";
inline constexpr std::string_view Showroom = "GarageShowroomBtn";  // back to the showroom
inline constexpr std::string_view NextBus = "NextBusBtn";
inline constexpr std::string_view BuyBus = "BuyBusBtn";
inline constexpr std::string_view SelectBus = "SelectBusBtn";
inline constexpr std::string_view GarageBack = "GarageBackBtn";
inline constexpr std::string_view ModesBack = "GarageModesBackBtn";
inline std::string Mode(int mode) { return "GarageModeBtn" + std::to_string(mode); }
inline std::string Level(int mode, int level) {
  return "GarageLevelBtn" + std::to_string(mode) + "_" + std::to_string(level);
}
inline std::string LevelsBack(int mode) { return "GarageLevelsBackBtn" + std::to_string(mode); }
// Every offer panel closes with the button "<panel name>CloseBtn".
inline std::string CloseOf(std::string_view panel) { return std::string(panel) + "CloseBtn"; }
}  // namespace garage_names

inline constexpr int kGarageBuses = 6;
inline constexpr int kGarageModes = 5;
inline constexpr int kGarageBusPrices[kGarageBuses] = {0, 1500, 3000, 4500, 6500, 9000};

void BuildGarageScene(Scene& scene);

}  // namespace bl::scenes
