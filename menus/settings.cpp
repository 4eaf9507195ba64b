/*
 * Runs the settings panel by keeping three choice numbers and two sliders in step with the engine,
 * the button images and the store. Set-up reads the stored values, applies them and picks the
 * matching sprites. After that a button handler changes one number, applies it and redraws its
 * group of images, while the sliders drive the audio sources frame by frame. Saving writes the
 * sliders and all three numbers; closing without saving reads sound, control and quality back from
 * the store.
 */
#include "menus/settings.h"

#include "menus/menu_util.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "shell/keys.h"
#include "shell/sound_choice.h"

namespace bl {

namespace {

void SetSprite(const Ref<UiImage>& image, const Sprite& sprite) {
  if (UiImage* i = image.get()) i->sprite = sprite;
}

// One row of a choice table: an image with its selected and unselected sprite.
struct ChoiceImage {
  // These are references into the Settings object, so a table copies no sprites and must not
  // outlive that object; the Show methods build a fresh one per call.
  const Ref<UiImage>& image;
  const Sprite& selected;
  const Sprite& unselected;
};

// Selected sprites on the rows of `index`, unselected on the others; an index with no row
// leaves every image as it is.
template <size_t Rows, size_t PerRow>
void ShowRow(const ChoiceImage (&table)[Rows][PerRow], int index) {
  if (index < 0 || index >= static_cast<int>(Rows)) return;
  // Every row is rewritten, so the earlier choice needs no tracking: index 1 in a three-row table
  // gives row 1 its selected sprites and rows 0 and 2 their unselected ones.
  for (size_t r = 0; r < Rows; ++r)
    for (const ChoiceImage& c : table[r])
      SetSprite(c.image, static_cast<int>(r) == index ? c.selected : c.unselected);
}

// Choice 1 silences everything and 0 restores full master volume; another number leaves it
// unchanged. The slider volumes are separate and survive a mute.
void ApplyMaster(Engine& e, int soundChoice) {
  if (soundChoice == 1)
    e.audio().SetMasterVolume(0);
  else if (soundChoice == 0)
    e.audio().SetMasterVolume(1);
}

}  // namespace

void Settings::OnSetUp() {
  Engine& e = engine();
  Graphics& g = e.graphics();
  g.SetTargetFrameRate(0);
  if (g.isMobilePlatform()) g.SetVSyncCount(0);
  g.SetSleepTimeout(kSleepTimeoutNever);

  // With no stored volume the slider takes the source's own volume, or keeps its position if there
  // is no source. This has to happen here because OnUpdate copies the slider onto the source.
  if (UiSlider* s = SoundSlider.get()) {
    float fallback = ButtonsSound ? ButtonsSound->volume : s->value();
    s->SetValue(e.store().GetFloat(keys::SoundVolume, fallback));
  }
  if (UiSlider* s = MusicSlider.get()) {
    float fallback = MusicSound ? MusicSound->volume : s->value();
    s->SetValue(e.store().GetFloat(keys::MusicVolume, fallback));
  }

  QIndex = e.store().GetInt(keys::QualityIndex);
  g.SetQualityLevel(QIndex);
  ShowQuality(QIndex);

  // The choice made last, here or on a sound button elsewhere.
  const std::optional<bool> muted = sound_choice::Muted(e.store());
  // The shared choice wins, with muted giving 1 and unmuted 0; this panel's own key is read only
  // when no shared choice exists.
  SIndex = muted ? (*muted ? 1 : 0) : e.store().GetInt(keys::SoundSetting);
  ApplyMaster(e, SIndex);
  ShowSound(SIndex);

  CIndex = e.store().GetInt(keys::ControlIndex);
  ApplyControl(CIndex);
  ShowControl(CIndex);
}

void Settings::OnUpdate() {
  UiSlider* sound = SoundSlider.get();
  AudioSource* buttons = ButtonsSound.get();
  if (sound && buttons) buttons->volume = sound->value();
  UiSlider* musicSlider = MusicSlider.get();
  AudioSource* music = MusicSound.get();
  if (musicSlider && music) music->volume = musicSlider->value();
}

void Settings::NextBtnClick() { menus::PlayClick(ButtonClick, NextBtnClip); }
void Settings::BackBtnClick() { menus::PlayClick(ButtonClick, BackBtnClip); }

void Settings::SettingBtn() {
  NextBtnClick();
  menus::Show(SettingsPanel, true);
}

void Settings::GameControls(int CNum) {
  NextBtnClick();
  CIndex = CNum;
  ShowControl(CNum);
  ApplyControl(CNum);
  engine().store().SetInt(keys::ControlIndex, CNum);
}

// The pick takes effect now but waits in QIndex until SettingSave stores it. SettingOffBtn undoes
// it through this same method: with 0 stored and 2 picked, QIndex goes back to 0.
void Settings::GameQuality(int QNum) {
  NextBtnClick();
  QIndex = QNum;
  ShowQuality(QNum);
  engine().graphics().SetQualityLevel(QNum);
}

void Settings::SoundControl(int SoundIndex) {
  NextBtnClick();
  SIndex = SoundIndex;
  if (SoundIndex != 0 && SoundIndex != 1) return;
  ApplyMaster(engine(), SoundIndex);
  ShowSound(SoundIndex);
}

void Settings::UpdateSound() {
  if (ButtonsSound && SoundSlider) ButtonsSound->volume = SoundSlider->value();
}

void Settings::UpdateMusic() {
  if (MusicSound && MusicSlider) MusicSound->volume = MusicSlider->value();
}

void Settings::SettingSave() {
  NextBtnClick();
  Engine& e = engine();
  Store& store = e.store();
  if (SoundSlider) store.SetFloat(keys::SoundVolume, SoundSlider->value());
  if (MusicSlider) store.SetFloat(keys::MusicVolume, MusicSlider->value());
  store.SetInt(keys::QualityIndex, QIndex);
  store.SetInt(keys::ControlIndex, CIndex);
  if (SIndex == 0 || SIndex == 1)
    sound_choice::Choose(store, SIndex == 1);  // "Sound" too, so every screen follows
  else
    store.SetInt(keys::SoundSetting, SIndex);
  e.graphics().SetQualityLevel(QIndex);
  ApplyControl(CIndex);
  menus::Show(SettingsPanel, false);
}

void Settings::SettingOffBtn() {
  BackBtnClick();
  menus::Show(SettingsPanel, false);
  Engine& e = engine();
  const int storedSound = sound_choice::Muted(e.store()).value_or(false) ? 1 : 0;
  ApplyMaster(e, storedSound);
  ShowSound(storedSound);
  GameControls(e.store().GetInt(keys::ControlIndex));
  GameQuality(e.store().GetInt(keys::QualityIndex));
}

void Settings::ApplyControl(int index) {
  // The number can come straight from the store, so it is checked before the cast; outside the
  // range the current scheme stays.
  if (index < keys::kControlTouch || index > keys::kControlTilt) return;
  engine().vehicles().SelectControlScheme(static_cast<ControlScheme>(index));
}

void Settings::ShowControl(int index) {
  // The row position is the choice number, so the order must stay touch, steering, tilt. Each row
  // holds the frame, then the icon.
  const ChoiceImage table[3][2] = {
      {{TouchControlBtn, TouchControlSelected, TouchControlUnSelected},
       {TouchBtnVector, TouchSelectedVector, TouchUnSelectedVector}},
      {{SteeringControlBtn, SteeringControlSelected, SteeringControlUnSelected},
       {SteeringBtnVector, SteeringSelectedVector, SteeringUnSelectedVector}},
      {{TiltControlBtn, TiltControlSelected, TiltControlUnSelected},
       {TiltBtnVector, TiltSelectedVector, TiltUnSelectedVector}},
  };
  ShowRow(table, index);
}

void Settings::ShowQuality(int index) {
  const ChoiceImage table[3][2] = {
      {{LowControlBtn, GraphicsControlSelected, GraphicsControlUnSelected},
       {LowBtnVector, LowBtnSelectedVector, LowBtnUnSelectedVector}},
      {{MediumControlBtn, GraphicsControlSelected, GraphicsControlUnSelected},
       {MediumBtnVector, MediumBtnSelectedVector, MediumBtnUnSelectedVector}},
      {{HighControlBtn, GraphicsControlSelected, GraphicsControlUnSelected},
       {HighBtnVector, HighBtnSelectedVector, HighBtnUnSelectedVector}},
  };
  ShowRow(table, index);
}

void Settings::ShowSound(int index) {
  // Row 0 is sound on and row 1 sound off, matching SIndex.
  const ChoiceImage table[2][1] = {
      {{SoundOnBtn, SoundOnSelectedVector, SoundOnUnSelectedVector}},
      {{SoundOffBtn, SoundOffSelectedVector, SoundOffUnSelectedVector}},
  };
  ShowRow(table, index);
}

}  // namespace bl
