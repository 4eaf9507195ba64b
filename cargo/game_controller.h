#pragma once
// The cargo mission controller: one per "GameScene". It builds the level of the stored
// environment and level index, runs the intro, opens and closes the cargo panel, counts hits
// against the chances, ends the mission with a reward or a failure, and serves the pause and
// result buttons. Everything else of the cargo flow reaches it through `instance`.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl {

class Game_Controller : public Component {
 public:
  // The controller of the current scene; set at set-up, never cleared (reads empty once the
  // scene is gone).
  static Ref<Game_Controller> instance;

  // Set with the scene.
  Ref<GameObject> SnowParticles;
  Ref<GameObject> PlayerVehicle;  // carries a RigidBody and Player_Behaviour
  Ref<UiText> ChanceText;         // its object also carries the Animator restarted per hit
  std::vector<Ref<GameObject>> AutumnLevels, SnowLevels, NightLevels, DayLevels;
  // Start points: the truck takes each one's world position and rotation.
  std::vector<Ref<GameObject>> AutumnLevelsPos, SnowLevelsPos, NightLevelsPos, DayLevelsPos;
  Ref<GameObject> SparkBrust;
  Ref<GameObject> AfterCargoIns;
  Ref<GameObject> SelectCargoItemIns;
  bool IsNight = false;
  Ref<UiImage> MapBg;
  Color NightMapColor{0.25f, 0.3f, 0.5f, 1};
  Color DayMapColor = Color::White();
  Ref<GameObject> CompletePanel, FailPanel, PausePanel;
  Ref<GameObject> CompleteNotice, FailNotice;
  Ref<GameObject> CargoPenal;
  Ref<GameObject> CargoFinalPenal;
  Ref<GameObject> AllControlls;
  Ref<GameObject> ScreenFade, CheckPointFade, CollidFade;
  Ref<GameObject> HudCanvas;
  Ref<GameObject> StartInstructionObj;
  Ref<GameObject> StartAnimCam;
  Ref<Camera> DriveCam;
  int LevelNo = 0;
  Ref<UiText> RewardText, BonusText, TotalText;
  Ref<AudioSource> BgMusic;
  std::vector<AudioClip> BgSound;  // one clip per mode

  // First stage, when the component is created: chances, volume, time scale, instance,
  // level index, music, and the level group and start point of the stored mode.
  void OnSetUp() override;
  // Second stage, just before the first frame: map tint, then the intro.
  void OnStart() override;

  void PlayerOnCargoPoint();
  void ActiveCargo(int i);
  void SelectCargoButton();
  void CallMissionComplete();
  void GetHit();
  void TrafficCollision();
  void CalculateScore();
  void SelectController(int ct);
  void Pause();
  void Resume();
  void NextBtn();
  void ReplayBtn();
  void HomeBtn();
  void ButtonClick();
  void OpenUrlBtn(std::string l);

  Sequence OpenCargoPenal();
  Sequence CloseCargoPenal();
  Sequence MissionComplete();
  Sequence MissionFailed();

  // Read by tests and the HUD.
  int chances() const { return Chances; }
  bool canHit() const { return CanHit; }

  static constexpr int kInitialChances = 7;
  static constexpr float kPausedTimeScale = 0.00001f;
  static constexpr float kPausedVolume = 0.00001f;
  static constexpr float kStopDrag = 2.0f;
  static constexpr float kDriveDrag = 0.05f;

 private:
  Sequence StartCamAnim();
  Sequence GetHitWait();

  void StopTheTruck();
  void SetTruckDrag(float drag);
  void DriveView();
  void StandView();
  void ApplyStoredSound();
  void PlaySound(const char* objectName);

  int Chances = kInitialChances;
  bool CanHit = true;
  bool OutcomeShown = false;  // once complete or failed, the mission stays so
};

}  // namespace bl
