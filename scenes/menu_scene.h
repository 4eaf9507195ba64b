#pragma once
// "Menu_Scene": the showroom. The bus on its turntable with the orbiting camera and the turning
// sky, the showroom's panels (main, vehicle, modes, environment, level selector, loading, exit,
// settings), the share and link buttons, and two small entries the showroom itself lacks: the
// parking levels and the cargo missions. A "Garage" button on the main panel opens the garage.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl::scenes {

// Object names of the showroom's controls, pressed by players, tests and tools.
namespace menu_names {
// Main panel.
inline constexpr std::string_view Play = "PlayBtn";
inline constexpr std::string_view Garage = "GarageBtn";
inline constexpr std::string_view Settings = "SettingsBtn";
inline constexpr std::string_view Exit = "ExitBtn";
inline constexpr std::string_view SoundOn = "MenuSoundOnBtn";
inline constexpr std::string_view SoundOff = "MenuSoundOffBtn";
inline constexpr std::string_view Share = "ShareBtn";
inline constexpr std::string_view SocialShare = "SocialShareBtn";
inline constexpr std::string_view Link = "MoreGamesBtn";
// Exit dialog.
inline constexpr std::string_view ExitYes = "ExitYesBtn";
inline constexpr std::string_view ExitNo = "ExitNoBtn";
// Vehicle panel.
inline constexpr std::string_view NextSkin = "NextSkinBtn";
inline constexpr std::string_view BuyTruck = "BuyTruckBtn";
inline constexpr std::string_view SelectTruck = "SelectTruckBtn";
inline constexpr std::string_view TruckBack = "TruckBackBtn";
// Modes panel.
inline constexpr std::string_view Environment = "EnvironmentBtn";
inline constexpr std::string_view ParkingMode = "ParkingModeBtn";
inline constexpr std::string_view CargoMode = "CargoModeBtn";
inline constexpr std::string_view ModesBack = "ModesBackBtn";
// Environment panel (showroom modes 0 to 3).
inline constexpr std::string_view Night = "NightBtn";
inline constexpr std::string_view Autumn = "AutumnBtn";
inline constexpr std::string_view Snow = "SnowBtn";
inline constexpr std::string_view Day = "DayBtn";
inline constexpr std::string_view EnvironmentBack = "EnvironmentBackBtn";
// Level panel.
inline std::string Level(int i) { return "LevelBtn" + std::to_string(i); }
inline constexpr std::string_view LevelNextPage = "LevelNextPageBtn";
inline constexpr std::string_view LevelPrevPage = "LevelPrevPageBtn";
inline constexpr std::string_view LevelBack = "LevelBackBtn";
// Settings panel.
inline constexpr std::string_view SettingsTouch = "SettingsTouchBtn";
inline constexpr std::string_view SettingsWheel = "SettingsWheelBtn";
inline constexpr std::string_view SettingsTilt = "SettingsTiltBtn";
inline constexpr std::string_view SettingsLow = "SettingsLowBtn";
inline constexpr std::string_view SettingsMedium = "SettingsMediumBtn";
inline constexpr std::string_view SettingsHigh = "SettingsHighBtn";
inline constexpr std::string_view SettingsSoundOn = "SettingsSoundOnBtn";
inline constexpr std::string_view SettingsSoundOff = "SettingsSoundOffBtn";
inline constexpr std::string_view SettingsSave = "SettingsSaveBtn";
inline constexpr std::string_view SettingsClose = "SettingsCloseBtn";
// Parking levels (bus mode 4) and cargo missions.
inline std::string ParkingLevel(int i) { return "ParkingLevelBtn" + std::to_string(i); }
inline constexpr std::string_view ParkingBack = "ParkingBackBtn";
// Cargo environments in the cargo flow's numbering: 0 Autumn, 1 Snow, 2 Night, 3 Day.
inline std::string CargoEnvironment(int mode) {
  static constexpr const char* kNames[] = {"CargoAutumnBtn", "CargoSnowBtn", "CargoNightBtn",
                                           "CargoDayBtn"};
  return mode >= 0 && mode < 4 ? kNames[mode] : "CargoEnvBtn" + std::to_string(mode);
}
inline std::string CargoLevel(int i) { return "CargoLevelBtn" + std::to_string(i); }
inline constexpr std::string_view CargoBack = "CargoBackBtn";
}  // namespace menu_names

// Object names the tests look up.
namespace menu_objects {
inline constexpr std::string_view MainPanel = "UIMainMenu";
inline constexpr std::string_view TruckPanel = "UiTruckPenal";
inline constexpr std::string_view ModesPanel = "UiModesPenal";
inline constexpr std::string_view EnvironmentPanel = "UiEnvironmentPenal";
inline constexpr std::string_view LevelPanel = "UiLevelPenal";
inline constexpr std::string_view Loading = "UiLoading";
inline constexpr std::string_view ExitPanel = "UIExitPanel";
inline constexpr std::string_view SettingsPanel = "UISettingsPanel";
inline constexpr std::string_view ParkingPanel = "UiParkingPenal";
inline constexpr std::string_view CargoPanel = "UiCargoPenal";
}  // namespace menu_objects

inline constexpr int kShowroomLevelButtons = 7;
inline constexpr int kParkingLevelButtons = 5;
inline constexpr int kCargoLevelButtons = 5;

// The two entries the showroom has no operation for. Parking: "Mode" 4 and the level are
// stored as the showroom stores its choices, then "Day 1" and "BusGameScene" load (the parking
// levels are driven in the day city). Cargo: the cargo environment and level are stored in the
// cargo flow's numbering, then the environment loads with the scene whose LoadAditiveScene adds
// "GameScene". A cargo level is offered up to its environment's unlock value, as the cargo
// missions unlock them one by one.
class ModeEntryMenu : public Component {
 public:
  static constexpr double kLoadDelayS = 2;

  Ref<GameObject> ModesPanel;  // the showroom's modes panel, which leads here
  Ref<GameObject> ParkingPanel;
  Ref<GameObject> CargoPanel;
  Ref<GameObject> LoadingPanel;  // the showroom's loading panel
  std::vector<Ref<UiButton>> CargoLevelButtons;
  std::vector<Ref<UiImage>> CargoEnvironmentImages;  // highlighted for the chosen environment
  Ref<AudioSource> Click;
  AudioClip ClickClip;
  int CargoMode = 0;  // chosen cargo environment, cargo numbering

  // After a cargo mission's Next: the cargo panel opens on the environment just played.
  void OnSetUp() override;

  void OpenParking();
  void OpenCargo();
  void BackToModes();
  void SelectParkingLevel(int level);
  void SelectCargoEnvironment(int mode);
  void SelectCargoLevel(int level);

  Sequence LoadParking();
  Sequence LoadCargo();

 private:
  void PlayClick();
};

void BuildMenuScene(Scene& scene);

}  // namespace bl::scenes
