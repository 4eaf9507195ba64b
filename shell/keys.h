#pragma once
// Every key of the saved store and its value codes. Keys are an external interface: a store
// written by one build must read the same in another, so these strings never change.
#include <string>
#include <string_view>

namespace bl::keys {

// Coins and vehicles.
inline constexpr std::string_view TotalCoins = "TotalCoins";
inline constexpr std::string_view SelectedBus = "SelectedBus";
inline constexpr std::string_view PlayerBusPrefix = "PlayerBus";  // + bus number 0..5
inline constexpr std::string_view TruckPrefix = "Truck";          // + skin number 0..3
inline constexpr std::string_view TruckSkin = "TruckSkin";
inline constexpr std::string_view TruckSeatNo = "TruckSeatNo";

// Modes and levels.
inline constexpr std::string_view Mode = "Mode";
inline constexpr std::string_view MyLevel = "My_Level";
inline constexpr std::string_view Level = "Level";
inline constexpr std::string_view UnlockNight = "UnlockNight";
inline constexpr std::string_view UnlockAutumn = "UnlockAutumn";
inline constexpr std::string_view UnlockSnow = "UnlockSnow";
inline constexpr std::string_view UnlockDay = "UnlockDay";
inline constexpr std::string_view UnlockCareer = "UnlockCareer";
inline constexpr std::string_view UnlockAirport = "UnlockAirport";
inline constexpr std::string_view UnlockCheckpoint = "UnlockCheckpoint";
inline constexpr std::string_view UnlockParking1 = "UnlockParking1";
inline constexpr std::string_view UnlockParking2 = "UnlockParking2";

// Navigation flags.
inline constexpr std::string_view IsNextBtnClick = "IsNextBtnClick";
inline constexpr std::string_view NextBtn = "NextBtn";

// Sound and settings.
inline constexpr std::string_view Sound = "Sound";
inline constexpr std::string_view SoundSetting = "SoundSetting";
inline constexpr std::string_view SoundVolume = "SoundVolume";
inline constexpr std::string_view MusicVolume = "MusicVolume";
inline constexpr std::string_view QualityIndex = "QualityIndex";
inline constexpr std::string_view ControlIndex = "ControlIndex";

// Rotating values.
inline constexpr std::string_view AllGameoffer = "AllGameoffer";
inline constexpr std::string_view Modesoffer = "Modesoffer";
inline constexpr std::string_view CustomeAd = "CustomeAd";
inline constexpr std::string_view CivilianNo = "CivilianNo";
inline constexpr std::string_view TunnelPlayerEnter = "TunnelPlayerEnter";

// "PlayerBus3", "Truck0": the prefix and the decimal number, no leading zeros.
inline std::string PlayerBus(int busNumber) {
  return std::string(PlayerBusPrefix) + std::to_string(busNumber);
}
inline std::string Truck(int skinNumber) {
  return std::string(TruckPrefix) + std::to_string(skinNumber);
}

// The unlock key of an environment in the showroom's and the bus levels' numbering (0 Night,
// 1 Autumn, 2 Snow, 3 Day); empty for the parking mode and any other value.
constexpr std::string_view BusUnlockKey(int mode) {
  switch (mode) {
    case 0:
      return UnlockNight;
    case 1:
      return UnlockAutumn;
    case 2:
      return UnlockSnow;
    case 3:
      return UnlockDay;
    default:
      return {};
  }
}

// Value codes.
inline constexpr int kSoundOn = 0;     // "Sound": 0 = on (master volume 1)
inline constexpr int kSoundMuted = 1;  // "Sound": 1 = muted (master volume 0)
inline constexpr int kBusModeNight = 0, kBusModeAutumn = 1, kBusModeSnow = 2, kBusModeDay = 3,
                     kBusModeParking = 4;
inline constexpr int kCargoModeAutumn = 0, kCargoModeSnow = 1, kCargoModeNight = 2,
                     kCargoModeDay = 3;
inline constexpr int kControlTouch = 0, kControlWheel = 1, kControlTilt = 2;

}  // namespace bl::keys

namespace bl::scenes_names {
inline constexpr std::string_view MenuScene = "Menu_Scene";
inline constexpr std::string_view BusGameScene = "BusGameScene";
inline constexpr std::string_view GameScene = "GameScene";
inline constexpr std::string_view Night = "Night 1";
inline constexpr std::string_view Autumn = "Autumn 1";
inline constexpr std::string_view Snow = "Snow 1";
inline constexpr std::string_view Day = "Day 1";
inline constexpr int kAfterLoadingBuildIndex = 2;
}  // namespace bl::scenes_names
