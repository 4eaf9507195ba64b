// The settings panel: engine settings and stored choices at set-up, choosing, saving, and
// closing without saving.
#include "menus/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/vehicle.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Clips of different lengths, so a test can tell which one is still sounding.
const AudioClip kNext{"next", 0.05f}, kBack{"back", 0.5f};

// One row of a choice table as the test sees it.
struct Row {
  // Choice() fills a row from the panel's own fields, so a check compares an image with the very
  // sprites the panel was given.
  Ref<UiImage> image;
  Sprite selected, unselected;
};

// Builds a complete panel with its images, sliders and audio sources. A test that needs stored
// choices or a particular engine state puts them in place before Build(), because set-up runs
// inside it and reads them then. Afterwards the helpers judge the panel by what its images show
// and what the engine reports.
class SettingsTest : public ::testing::Test {
 protected:
  test::TestEngine eng;
  GameObject* root = nullptr;
  Settings* settings = nullptr;
  AudioSource* click = nullptr;
  // The outer index is the number passed to GameControls(), GameQuality() or SoundControl(). The
  // inner rows are the images that change together for that choice: two for a control or quality,
  // one for sound.
  std::vector<std::vector<Row>> control, quality, sound;  // [choice][image]

  // The image becomes a child of root, so root has to exist before the first call. It starts with
  // no sprite, which lets a test tell an untouched image from one showing its unselected sprite.
  Ref<UiImage> Image(const std::string& name) {
    return &eng.CreateObject(name, root).AddComponent<UiImage>();
  }
  // Assigns an image and its two sprites, named after the fields, and remembers the row.
  void Choice(std::vector<Row>& row, Ref<UiImage>& image, Sprite& on, Sprite& off,
              const std::string& name) {
    // image, on and off refer to the panel's fields, so these assignments configure the component
    // under test. The row keeps copies for Selected() to compare against. The name makes the
    // sprites distinct, for example "TiltControlBtn.selected" and "TiltControlBtn.unselected".
    image = Image(name);
    on = Sprite{name + ".selected"};
    off = Sprite{name + ".unselected"};
    row.push_back({image, on, off});
  }

  // Creates the panel and wires its fields in the order set-up needs: platform flag first,
  // activation last.
  void Build(bool mobile = false) {
    eng.engine().graphics().SetMobilePlatform(mobile);
    root = &eng.CreateObject("SettingsMenu");
    // Holds set-up back while the fields are still unassigned; the matching SetActive(true) ends
    // Build().
    root->SetActive(false);
    Settings& s = root->AddComponent<Settings>();
    settings = &s;
    click = &eng.CreateObject("ButtonClick", root).AddComponent<AudioSource>();
    s.ButtonClick = click;
    s.NextBtnClip = kNext;
    s.BackBtnClip = kBack;
    s.SettingsPanel = &eng.CreateObject("SettingsPanel", root);
    // The panel starts closed, so a test can see SettingBtn() open it.
    s.SettingsPanel->SetActive(false);
    s.SoundSlider = &eng.CreateObject("SoundSlider", root).AddComponent<UiSlider>();
    s.MusicSlider = &eng.CreateObject("MusicSlider", root).AddComponent<UiSlider>();
    s.ButtonsSound = &eng.CreateObject("ButtonsSound", root).AddComponent<AudioSource>();
    s.MusicSound = &eng.CreateObject("MusicSound", root).AddComponent<AudioSource>();
    // Two different volumes, so that a slider reading the wrong source shows up. They are the
    // values the sliders take when the store holds none.
    s.ButtonsSound->volume = 0.4f;
    s.MusicSound->volume = 0.6f;

    // Index 0 is touch, 1 is steering and 2 is tilt, the same numbers that are stored under
    // ControlIndex.
    control.assign(3, {});
    Choice(control[0], s.TouchControlBtn, s.TouchControlSelected, s.TouchControlUnSelected,
           "TouchControlBtn");
    Choice(control[0], s.TouchBtnVector, s.TouchSelectedVector, s.TouchUnSelectedVector,
           "TouchBtnVector");
    Choice(control[1], s.SteeringControlBtn, s.SteeringControlSelected, s.SteeringControlUnSelected,
           "SteeringControlBtn");
    Choice(control[1], s.SteeringBtnVector, s.SteeringSelectedVector, s.SteeringUnSelectedVector,
           "SteeringBtnVector");
    Choice(control[2], s.TiltControlBtn, s.TiltControlSelected, s.TiltControlUnSelected,
           "TiltControlBtn");
    Choice(control[2], s.TiltBtnVector, s.TiltSelectedVector, s.TiltUnSelectedVector,
           "TiltBtnVector");

    // The three quality frames share one pair of sprites.
    s.GraphicsControlSelected = Sprite{"Graphics.selected"};
    s.GraphicsControlUnSelected = Sprite{"Graphics.unselected"};
    quality.assign(3, {});
    s.LowControlBtn = Image("LowControlBtn");
    s.MediumControlBtn = Image("MediumControlBtn");
    s.HighControlBtn = Image("HighControlBtn");
    // These rows are pushed by hand because Choice() would give each frame its own sprites instead
    // of the shared pair.
    quality[0].push_back({s.LowControlBtn, s.GraphicsControlSelected, s.GraphicsControlUnSelected});
    quality[1].push_back(
        {s.MediumControlBtn, s.GraphicsControlSelected, s.GraphicsControlUnSelected});
    quality[2].push_back(
        {s.HighControlBtn, s.GraphicsControlSelected, s.GraphicsControlUnSelected});
    Choice(quality[0], s.LowBtnVector, s.LowBtnSelectedVector, s.LowBtnUnSelectedVector,
           "LowBtnVector");
    Choice(quality[1], s.MediumBtnVector, s.MediumBtnSelectedVector, s.MediumBtnUnSelectedVector,
           "MediumBtnVector");
    Choice(quality[2], s.HighBtnVector, s.HighBtnSelectedVector, s.HighBtnUnSelectedVector,
           "HighBtnVector");

    // Index 0 means sound on and 1 means sound off, so a stored SoundSetting of 1 mutes.
    sound.assign(2, {});
    Choice(sound[0], s.SoundOnBtn, s.SoundOnSelectedVector, s.SoundOnUnSelectedVector,
           "SoundOnBtn");
    Choice(sound[1], s.SoundOffBtn, s.SoundOffSelectedVector, s.SoundOffUnSelectedVector,
           "SoundOffBtn");
    // Set-up runs here, once the fields above are filled.
    root->SetActive(true);
  }

  // The row whose images all show their selected sprites while every other row shows its
  // unselected ones; -1 when the table shows anything else.
  static int Selected(const std::vector<std::vector<Row>>& table) {
    int selected = -1;
    for (size_t r = 0; r < table.size(); ++r) {
      // Both flags start true and are cleared by the first image that disagrees, so a
      // half-switched row ends with both false and makes the result -1.
      bool allOn = true, allOff = true;
      for (const Row& row : table[r]) {
        allOn = allOn && row.image->sprite == row.selected;
        allOff = allOff && row.image->sprite == row.unselected;
      }
      // The first fully selected row is taken; a second one falls through to the other branch and
      // fails the table. Off, on, off gives 1, while off, on, on gives -1. If no row is on,
      // selected is still -1 at the end.
      if (allOn && selected == -1)
        selected = static_cast<int>(r);
      else if (!allOff)
        return -1;
    }
    return selected;
  }

  Store& store() { return eng.store(); }
  Graphics& graphics() { return eng.engine().graphics(); }
  float master() { return eng.engine().audio().masterVolume(); }
  ControlScheme scheme() { return eng.engine().vehicles().controlScheme(); }
};

// ------------------------------------------------------------------------------------ set-up

TEST_F(SettingsTest, AnEmptyStoreShowsTheSourcesOwnVolumesLowQualitySoundOnAndTouch) {
  // Tilt and 0.2 differ from the expected results, so the test fails if set-up merely leaves the
  // engine as it found it.
  eng.engine().vehicles().SelectControlScheme(ControlScheme::Tilt);
  eng.engine().audio().SetMasterVolume(0.2f);
  Build();
  // With no stored volume the sliders start from the 0.4 and 0.6 that Build() gave the sources.
  EXPECT_FLOAT_EQ(settings->SoundSlider->value(), 0.4f);
  EXPECT_FLOAT_EQ(settings->MusicSlider->value(), 0.6f);
  EXPECT_EQ(graphics().qualityLevel(), 0);
  EXPECT_EQ(Selected(quality), 0);
  EXPECT_FLOAT_EQ(master(), 1);
  EXPECT_EQ(Selected(sound), 0);
  EXPECT_EQ(scheme(), ControlScheme::TouchButtons);
  EXPECT_EQ(Selected(control), 0);
  EXPECT_EQ(click->oneShotCount(), 0);  // set-up is silent
}

TEST_F(SettingsTest, SetUpMakesTheEngineSettingsAndLeavesVsyncAloneOffPhones) {
  Build(false);
  EXPECT_EQ(graphics().targetFrameRate(), 0);
  // A count of 1 is what remains when set-up does not write it; the phone case below gets 0.
  EXPECT_EQ(graphics().vSyncCount(), 1);
  EXPECT_EQ(graphics().sleepTimeout(), kSleepTimeoutNever);
}

TEST_F(SettingsTest, OnAPhoneSetUpAlsoSwitchesVsyncOff) {
  Build(true);
  EXPECT_EQ(graphics().vSyncCount(), 0);
  EXPECT_EQ(graphics().sleepTimeout(), kSleepTimeoutNever);
}

TEST_F(SettingsTest, StoredChoicesAreAppliedAndShownAtSetUp) {
  // The stored values differ from the sources' own volumes and from index 0, so a default cannot
  // pass for a stored choice.
  store().SetFloat("SoundVolume", 0.25f);
  store().SetFloat("MusicVolume", 0.75f);
  store().SetInt("QualityIndex", 2);
  store().SetInt("SoundSetting", 1);
  store().SetInt("ControlIndex", 1);
  Build();
  EXPECT_FLOAT_EQ(settings->SoundSlider->value(), 0.25f);
  EXPECT_FLOAT_EQ(settings->MusicSlider->value(), 0.75f);
  EXPECT_EQ(graphics().qualityLevel(), 2);
  EXPECT_EQ(Selected(quality), 2);
  // SoundSetting 1 is the off row, hence a master volume of 0.
  EXPECT_FLOAT_EQ(master(), 0);
  EXPECT_EQ(Selected(sound), 1);
  EXPECT_EQ(scheme(), ControlScheme::SteeringWheel);
  EXPECT_EQ(Selected(control), 1);
}

TEST_F(SettingsTest, AStoredControlOutsideTheTableChangesNoSchemeAndNoImage) {
  store().SetInt("ControlIndex", 7);
  // A scheme other than the default touch buttons shows whether set-up fell back to index 0 or
  // left the scheme alone.
  eng.engine().vehicles().SelectControlScheme(ControlScheme::Tilt);
  Build();
  // The index is kept as stored, without being clamped to the 0 to 2 of the table.
  EXPECT_EQ(settings->CIndex, 7);
  EXPECT_EQ(scheme(), ControlScheme::Tilt);
  // Selecting a row would write selected or unselected sprites, so empty sprites show that neither
  // kind was assigned.
  for (const auto& row : control)
    for (const Row& r : row) EXPECT_TRUE(r.image->sprite.empty());
}

// ---------------------------------------------------------------------------------- choosing

TEST_F(SettingsTest, EachChoiceTakesEffectAtOnceAndOnlyTheControlIsStored) {
  Build();
  settings->SettingBtn();
  EXPECT_TRUE(settings->SettingsPanel->activeSelf());

  settings->GameControls(2);
  EXPECT_EQ(scheme(), ControlScheme::Tilt);
  EXPECT_EQ(Selected(control), 2);
  EXPECT_EQ(store().GetInt("ControlIndex"), 2);

  settings->GameQuality(1);
  EXPECT_EQ(graphics().qualityLevel(), 1);
  EXPECT_EQ(Selected(quality), 1);
  // The engine already runs at 1 while the store still reads 0: quality and sound wait for
  // SettingSave(), whereas the control above was stored by the choice itself.
  EXPECT_EQ(store().GetInt("QualityIndex"), 0);

  settings->SoundControl(1);
  EXPECT_FLOAT_EQ(master(), 0);
  EXPECT_EQ(Selected(sound), 1);
  EXPECT_EQ(store().GetInt("SoundSetting"), 0);

  // One click for opening the panel and one for each of the three choices.
  EXPECT_EQ(click->oneShotCount(), 4);
  EXPECT_EQ(click->lastOneShot(), kNext);
}

TEST_F(SettingsTest, AQualityOutsideTheTableReachesTheEngineButNoImage) {
  Build();
  settings->GameQuality(5);
  EXPECT_EQ(graphics().qualityLevel(), 5);
  EXPECT_EQ(Selected(quality), 0);  // still showing the stored low quality
}

TEST_F(SettingsTest, ASoundChoiceOutsideTheTableOnlySetsTheIndex) {
  Build();
  // Half volume is neither the 1 of sound on nor the 0 of sound off, so a write of either would be
  // noticed.
  eng.engine().audio().SetMasterVolume(0.5f);
  settings->SoundControl(3);
  EXPECT_EQ(settings->SIndex, 3);
  EXPECT_FLOAT_EQ(master(), 0.5f);
  EXPECT_EQ(Selected(sound), 0);
}

TEST_F(SettingsTest, MovingASliderChangesItsSourceAtOnceWithOrWithoutSaving) {
  Build();
  settings->SoundSlider->SetValue(0.1f);
  // The slider alone is not relied on to reach the source; this call copies its value across.
  settings->UpdateSound();
  EXPECT_FLOAT_EQ(settings->ButtonsSound->volume, 0.1f);
  settings->MusicSlider->SetValue(0.9f);
  eng.RunFrame();  // the per-frame step follows the sliders too
  EXPECT_FLOAT_EQ(settings->MusicSound->volume, 0.9f);
  // The fallback of -1 comes back when the key is missing. No volume is negative, so it cannot be
  // mistaken for a stored one.
  EXPECT_FLOAT_EQ(store().GetFloat("MusicVolume", -1), -1);
}

// --------------------------------------------------------------------------- saving, closing

TEST_F(SettingsTest, SavingStoresEveryValueAndClosesThePanel) {
  Build();
  settings->SettingBtn();
  settings->SoundSlider->SetValue(0.3f);
  settings->MusicSlider->SetValue(0.2f);
  settings->GameControls(1);
  settings->GameQuality(2);
  settings->SoundControl(1);
  // The engine is moved away from the panel's choices here, so the later checks pass only if
  // SettingSave() applies the panel's own indices again: quality 2 and the steering wheel.
  eng.engine().vehicles().SelectControlScheme(ControlScheme::TouchButtons);
  graphics().SetQualityLevel(0);
  settings->SettingSave();
  EXPECT_FLOAT_EQ(store().GetFloat("SoundVolume", -1), 0.3f);
  EXPECT_FLOAT_EQ(store().GetFloat("MusicVolume", -1), 0.2f);
  EXPECT_EQ(store().GetInt("QualityIndex"), 2);
  EXPECT_EQ(store().GetInt("ControlIndex"), 1);
  EXPECT_EQ(store().GetInt("SoundSetting"), 1);
  EXPECT_EQ(graphics().qualityLevel(), 2);  // applied again on save
  EXPECT_EQ(scheme(), ControlScheme::SteeringWheel);
  EXPECT_FALSE(settings->SettingsPanel->activeSelf());
}

// Closing applies what the store holds. The control was stored when chosen, so tilt survives,
// while quality and sound still have their old stored values and return to them.
TEST_F(SettingsTest, ClosingWithoutSavingKeepsTiltButPutsQualityAndSoundBack) {
  Build();
  settings->SettingBtn();
  settings->GameControls(2);
  settings->GameQuality(2);
  settings->SoundControl(1);
  settings->SoundSlider->SetValue(0.05f);
  // Taken just before closing, so the opening and choosing clicks stay out of the count.
  const int clicksBefore = click->oneShotCount();

  settings->SettingOffBtn();
  EXPECT_FALSE(settings->SettingsPanel->activeSelf());
  EXPECT_EQ(scheme(), ControlScheme::Tilt);
  EXPECT_EQ(store().GetInt("ControlIndex"), 2);
  EXPECT_EQ(Selected(control), 2);
  EXPECT_EQ(graphics().qualityLevel(), 0);
  EXPECT_EQ(Selected(quality), 0);
  EXPECT_FLOAT_EQ(master(), 1);
  // Sound is put back without a click of its own, which is why the count below rises by three and
  // not four.
  EXPECT_EQ(Selected(sound), 0);
  // The back click, then the forward clicks of the control and quality choices.
  EXPECT_EQ(click->oneShotCount(), clicksBefore + 3);
  EXPECT_EQ(click->lastOneShot(), kNext);
  // The forward clicks come after the back click and hide it from lastOneShot(), so its longer
  // clip has to prove it was played: 0.5 s against 0.05 s.
  eng.RunFrames(6);  // 0.1 s: the forward clicks are over, only the back click still sounds
  EXPECT_TRUE(click->isPlaying()) << "no back click was played";
  // Volumes stay as moved, unstored.
  EXPECT_FLOAT_EQ(settings->SoundSlider->value(), 0.05f);
  EXPECT_FLOAT_EQ(store().GetFloat("SoundVolume", -1), -1);
}

TEST_F(SettingsTest, ClosingWithSoundOffStoredMutesAndShowsSoundOff) {
  store().SetInt("SoundSetting", 1);
  Build();
  // Turns the sound on without storing it, so closing has a difference to undo.
  settings->SoundControl(0);
  EXPECT_FLOAT_EQ(master(), 1);
  settings->SettingOffBtn();
  EXPECT_FLOAT_EQ(master(), 0);
  EXPECT_EQ(Selected(sound), 1);
  EXPECT_EQ(settings->SoundOnBtn->sprite, settings->SoundOnUnSelectedVector);
}

}  // namespace
}  // namespace bl
