#pragma once
// The showroom of "Menu_Scene": one bus in four skins (bought with coins and confirmed), the
// modes, environment and level panels, sound buttons, exit dialog, settings button and the
// advert calls that go with the panels. A level button loads the environment scene of the
// stored mode with "BusGameScene" added to it.
//
// Hooks:
//   OnSetUp   skin 0 owned, the stored skin painted and lit, the stored mute applied, the coin
//             texts refreshed; opens on the modes panel when a level asked for it.
//   OnEnable  every activation puts the top banner back.
//
// A level button's children by index: 0 stars image, 1 status text, 2 shown while unlocked,
// 3 shown while locked; the button's object also carries an Animator and a UiShineEffect.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl {

class MainMenuController : public Component {
 public:
  // Where LevelSlider sits for the current level (unlock value 4, and 5 to 7).
  static constexpr float kLevelSliderPage2X = -528.1229f;
  static constexpr float kLevelSliderPage3X = -1054.831f;

  Ref<AudioSource> ButtonClick;
  AudioClip NextBtnClip;
  AudioClip BackBtnClip;
  AudioClip LevelBtnClip;
  std::vector<Ref<UiButton>> LevelsBtns;  // level index = array index
  Sprite LevelUnlockedStars;
  Sprite LevelLockedStars;
  std::vector<Ref<UiText>> AllCoinsText;
  Ref<MeshRenderer> BusBody;
  Ref<MeshRenderer> BusDoor1;
  Ref<MeshRenderer> BusDoor2;
  Ref<MeshRenderer> BusDoor3;
  Ref<MeshRenderer> BusSeats;
  std::vector<MaterialRef> BusMat;   // per skin
  std::vector<MaterialRef> SeatMat;  // per seat number
  Ref<GameObject> TruckObj;
  Ref<GameObject> UIMainMenu;
  Ref<GameObject> UiTruckPenal;
  Ref<GameObject> UiModesPenal;
  Ref<GameObject> UiEnvironmentPenal;
  Ref<GameObject> UiLevelPenal;
  Ref<GameObject> UiLoading;
  Ref<GameObject> UIExitPanel;
  Ref<GameObject> UISettingsPanel;
  Ref<GameObject> LoadingAdvertisementPanel;
  std::vector<Ref<GameObject>> TruckLightPng;  // per skin
  std::vector<int> TruckPrice;                 // per skin
  Ref<UiText> TruckPriceText;
  Ref<GameObject> BuyThisTruckBtn;
  Ref<GameObject> SelectTruckBtn;
  Ref<GameObject> LowCoinsPenal;  // shown when a skin costs more than the balance
  Ref<UiText> LowCoinsText;       // on it: the price and the coins missing
  Ref<GameObject> UiScreenFade;   // switched on at every panel change; hides itself
  Ref<UiSlider> Accelration;
  Ref<UiSlider> Speed;
  Ref<UiSlider> Brake;
  Ref<UiSlider> Power;
  Ref<GameObject> TransformPos;  // TruckObj is put back here at every skin step
  int SkinNo = 0;
  int SeatNo = 0;
  Ref<UiRect> LevelSlider;  // its anchored x brings the current level into view
  Ref<Animator> BusAnimator;

  void OnSetUp() override;
  void OnEnable() override;

  void NextBtnClick();
  void BackBtnClick();
  void LevelBtnClick();
  void UpdateAllCoinsText();
  void SelectPlay();
  void NextTruckSkin();
  void UpdateCarSpecification();
  void BuyTruckBody();
  void SelectTruck();
  void SelectEnvironmentMode();
  void SelectMode(int mode);
  void ResetLevels();
  void SelectLevel(int level);
  void BackToMain();
  void BackToVehicle();
  void BackToModes();
  void BackToEnvironment();
  void SoundOff();
  void SoundOn();
  void OnSettings();
  void SettingBack();
  void OnExit();
  void OnExitNo();
  void OnExitYes();
  void OpenUrlBtn(std::string Str);

  // The level start: advert 1 s after the choice, the scenes 2 s after that.
  Sequence LoadLevel();

 private:
  void Paint();
  void ShowLight();
  void SetLocked(UiButton& button);
  void SetUnlocked(UiButton& button);
};

}  // namespace bl
