#pragma once
// The level manager of a bus level: sets the level up from the stored mode, level and bus,
// keeps the in-game volumes in step with their sliders, counts the chances, and ends the level
// (result panels, unlock, reward, adverts) and leads on to the next level, a restart or home.
//
// Hooks:
//   OnSetUp   runs before every other set-up of its scene (SetUpOrder), so the components of
//             the level can read Instance and Mode in their own set-ups.
//   OnEnable  every activation hides the banner adverts.
//   OnUpdate  copies the two slider values to the button-sound and music sources.
//
// The in-game control operations (pause, resume, control scheme, indicators, horn, links) are
// defined in game_managar_controls.cpp.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl {

// Why a level was lost, for the failure panel's hint: the chances ran out on hits (traffic, or
// the cones of a parking level), the bus entered a fail zone (a closed road, the barrier behind
// the start), or it left the road.
enum class FailCause { None, Hits, FailZone, OffRoad };

// On a trigger volume tagged "Fail": the cause the level is lost for when the bus enters it (a
// fail zone without one counts as FailZone).
class FailZoneCause : public Component {
 public:
  FailCause cause = FailCause::FailZone;
};

class Game_Managar : public Component {
 public:
  // Set up ahead of the default order (0) of the other components of the scene.
  static constexpr int kSetUpOrder = -1000;

  Ref<GameObject> LevelCompletePenal;
  Ref<GameObject> LevelFailPenal;
  Ref<GameObject> LevelPausePenal;
  Ref<GameObject> UIAllControls;  // the whole HUD; hidden behind every result and pause panel
  Ref<GameObject> CheckpointFadePenal;
  Ref<GameObject> LoadingAdvertisementPanel;  // cover shown for a second before an interstitial
  Ref<GameObject> Loading;
  std::vector<Ref<GameObject>> AllBuses;  // index = "SelectedBus"
  Ref<GameObject> PlayerBus;              // written at set-up
  // Level groups and start points per mode; group i goes with start point i.
  std::vector<Ref<GameObject>> NightLevels;
  std::vector<Ref<GameObject>> NightLevelsPos;
  std::vector<Ref<GameObject>> AutumnLevels;
  std::vector<Ref<GameObject>> AutumnLevelsPos;
  std::vector<Ref<GameObject>> SnowLevels;
  std::vector<Ref<GameObject>> SnowLevelsPos;
  Ref<GameObject> SnowObj;
  std::vector<Ref<GameObject>> DayLevels;
  std::vector<Ref<GameObject>> DayLevelsPos;
  std::vector<Ref<GameObject>> AdventureBusParkingLevels;
  std::vector<Ref<GameObject>> AdventureBusParkingLevelsPos;
  Ref<GameObject> DamageChance;
  Ref<GameObject> CollisionRedFade;
  Ref<UiText> ChanceText;
  Ref<UiText> TotalChance;
  bool IsParkingMode = false;

 private:
  int Chances = 10;  // changed only through CheckChances

 public:
  int levelNo = 0;
  int Mode = 0;
  Ref<UiText> RewardText;
  Ref<UiText> BonusText;
  Ref<UiText> TotalText;
  std::vector<AudioClip> BusHorns;
  Ref<UiImage> LeftIndicatorBtn;
  Ref<UiImage> RightIndicatorBtn;
  Sprite LeftIndicatorYellow;
  Sprite RightIndicatorYellow;
  Sprite LeftIndicatorOrg;
  Sprite RightIndicatorOrg;

 private:
  int QIndex = 0;

 public:
  Ref<UiSlider> SoundSlider;
  Ref<UiSlider> MusicSlider;
  Ref<AudioSource> MusicSound;
  Ref<AudioSource> ButtonClick;
  AudioClip NextBtnClip;
  AudioClip BackBtnClip;
  AudioClip LevelBtnClip;
  // The horn source on the manager's own object. Set with the scene; when left empty, set-up
  // takes the first AudioSource of the manager's object.
  Ref<AudioSource> HornSource;

  // The level manager of the running level; reads empty once its scene is gone.
  static Ref<Game_Managar> Instance;

  int chances() const { return Chances; }
  int qualityIndex() const { return QIndex; }

  // Lifecycle.
  int SetUpOrder() const override { return kSetUpOrder; }
  void OnSetUp() override;
  void OnEnable() override;
  void OnUpdate() override;

  // Settings and button sounds.
  void SettingsSave();  // loads the in-game settings, despite the name
  void NextBtnClick();
  void BackBtnClick();
  void LevelBtnClick();

  // Outcome and navigation.
  void CheckChances();
  void LevelFailed();
  // Fails the level for `cause`; the first cause of a level is the one the panel names.
  void LevelFailedBy(FailCause cause);
  FailCause failCause() const { return failCause_; }
  void LevelComplete();
  void CalculateScore();
  void OnGamePlayMainPanels();
  void Continue();
  void Restart();
  void OnRestart();
  void HomeMenu();
  void OnHome();
  void OnNext();
  void LoadingScene();
  void LoadingNextScene();

  // In-game controls (game_managar_controls.cpp).
  void Pause();
  void Resume();
  void SelectController(int ct);
  void BusHornBtn();
  void OnLeftIndicatorYes();
  void OnLeftIndicatorNo();
  void OnRightIndicatorYes();
  void OnRightIndicatorNo();
  void OpenUrl(std::string str);
  Sequence LeftIndicators();
  Sequence RightIndicators();

 private:
  std::vector<Ref<GameObject>>* levelGroups(int mode);
  std::vector<Ref<GameObject>>* startPoints(int mode);
  void SetUpMode();
  void LoadLevelScenes();

  FailCause failCause_ = FailCause::None;
};

}  // namespace bl
