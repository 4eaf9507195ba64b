#pragma once
// The settings panel: steering control, graphics quality, sound on/off and two volume sliders.
// Each choice takes effect at once; saving stores everything, closing without saving puts the
// stored sound, control and quality back (the control choice is stored the moment it is made).
//
// Hooks:
//   OnSetUp   engine settings (no frame-rate target, no vsync on phones, screen never dims),
//             then the stored volumes, quality, sound and control are applied and shown.
//   OnUpdate  the two audio sources follow their sliders.
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace bl {

class Settings : public Component {
 public:
  Ref<AudioSource> ButtonClick;
  AudioClip NextBtnClip;
  AudioClip BackBtnClip;
  Ref<GameObject> SettingsPanel;
  int QIndex = 0;  // 0 low, 1 medium, 2 high
  int CIndex = 0;  // 0 touch buttons, 1 steering wheel, 2 tilt
  int SIndex = 0;  // 0 sound on, 1 sound off
  Ref<UiSlider> SoundSlider;
  Ref<UiSlider> MusicSlider;
  Ref<AudioSource> ButtonsSound;
  Ref<AudioSource> MusicSound;

  // Control choices: a frame and an icon each.
  Ref<UiImage> TouchControlBtn;
  Sprite TouchControlSelected, TouchControlUnSelected;
  Ref<UiImage> TouchBtnVector;
  Sprite TouchSelectedVector, TouchUnSelectedVector;
  Ref<UiImage> SteeringControlBtn;
  Sprite SteeringControlSelected, SteeringControlUnSelected;
  Ref<UiImage> SteeringBtnVector;
  Sprite SteeringSelectedVector, SteeringUnSelectedVector;
  Ref<UiImage> TiltControlBtn;
  Sprite TiltControlSelected, TiltControlUnSelected;
  Ref<UiImage> TiltBtnVector;
  Sprite TiltSelectedVector, TiltUnSelectedVector;

  // Quality choices: the three frames share two sprites.
  Ref<UiImage> LowControlBtn;
  Ref<UiImage> MediumControlBtn;
  Ref<UiImage> HighControlBtn;
  Sprite GraphicsControlSelected, GraphicsControlUnSelected;
  Ref<UiImage> LowBtnVector;
  Sprite LowBtnSelectedVector, LowBtnUnSelectedVector;
  Ref<UiImage> MediumBtnVector;
  Sprite MediumBtnSelectedVector, MediumBtnUnSelectedVector;
  Ref<UiImage> HighBtnVector;
  Sprite HighBtnSelectedVector, HighBtnUnSelectedVector;

  // Sound choices: one image each.
  Ref<UiImage> SoundOnBtn;
  Sprite SoundOnSelectedVector, SoundOnUnSelectedVector;
  Ref<UiImage> SoundOffBtn;
  Sprite SoundOffSelectedVector, SoundOffUnSelectedVector;

  void OnSetUp() override;
  void OnUpdate() override;

  void NextBtnClick();
  void BackBtnClick();
  void SettingBtn();
  void GameControls(int CNum);
  void GameQuality(int QNum);
  void SoundControl(int SoundIndex);
  void UpdateSound();
  void UpdateMusic();
  void SettingSave();
  void SettingOffBtn();

 private:
  void ShowControl(int index);
  void ShowQuality(int index);
  void ShowSound(int index);
  void ApplyControl(int index);
};

}  // namespace bl
