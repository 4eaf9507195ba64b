// Choices a player makes show which one is made: the settings panel's steering, graphics and
// sound buttons, and the control scheme buttons of both pause panels, pressed as a finger would.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cargo/game_controller.h"
#include "menus/main_menu_controller.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "runtime/ui_system.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/game_scenes.h"
#include "scenes/menu_scene.h"
#include "scenes/scene_names.h"
#include "scenes/startup_scenes.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Opens menu and level scenes, presses buttons by name through the UI system and reads the colour
// of each button's image to tell which choice shows as lit. The fixture registers the scenes and
// holds the engine, and GoogleTest builds it anew for each test, so stored choices do not carry
// over. Where a look component defines the lit colour, the lit names of a whole row are compared
// with one expected name, so a second lit button fails just as a missing one does. The showroom's
// sound pair is compared by colour alone.
class ChoiceLook : public ::testing::Test {
 protected:
  ChoiceLook() { scenes::RegisterGameScenes(eng.runtime()); }

  // A failed ASSERT returns from this helper only: the frame is skipped, but the calling test goes
  // on. The frame after a good press runs before any colour is read.
  void Press(std::string_view name) {
    ASSERT_TRUE(ui.PressByName(name)) << name;
    eng.RunFrame();
  }
  // Whether the button shows the lit colour of the look that colours it (its own, or its
  // row's on the parent).
  bool IsLit(std::string_view name) {
    GameObject* o = eng.engine().Find(name);
    if (!o) {
      ADD_FAILURE() << name;
      return false;
    }
    // The button's own look is asked before its parent's. The colours must be equal, so an image
    // with any other tint counts as unlit.
    const Color c = o->GetComponent<UiImage>()->color;
    if (auto* own = o->GetComponent<scenes::ui::SelectedLook>()) return c == own->on;
    if (auto* row = o->parent()->GetComponent<scenes::ui::SchemeLook>()) return c == row->on;
    ADD_FAILURE() << name << " has no look";
    return false;
  }
  // The names of `row` that show lit.
  std::vector<std::string> Lit(const std::vector<std::string_view>& row) {
    // Keeps the order of the row. A button that is missing or has no look adds a failure and
    // counts as unlit.
    std::vector<std::string> lit;
    for (std::string_view n : row)
      if (IsLit(n)) lit.emplace_back(n);
    return lit;
  }
  static std::vector<std::string> Only(std::string_view n) { return {std::string(n)}; }

  // Declared before ui, which is built from its engine and so has to be destroyed first.
  test::TestEngine eng;
  rt::UiSystem ui{eng.engine()};
};

TEST_F(ChoiceLook, TheSettingsPanelLightsTheChosenSteeringQualityAndSound) {
  namespace n = scenes::menu_names;
  eng.LoadScene(scenes_names::MenuScene);
  eng.RunFrame();
  Press(n::Settings);
  const std::vector<std::string_view> steering = {n::SettingsTouch, n::SettingsWheel,
                                                  n::SettingsTilt};
  const std::vector<std::string_view> quality = {n::SettingsLow, n::SettingsMedium,
                                                 n::SettingsHigh};
  const std::vector<std::string_view> sound = {n::SettingsSoundOn, n::SettingsSoundOff};
  EXPECT_EQ(Lit(steering), Only(n::SettingsTouch));  // the stored choices of an empty store
  EXPECT_EQ(Lit(sound), Only(n::SettingsSoundOn));
  // One press in each row before anything is checked, so a press that disturbed another row would
  // show.
  Press(n::SettingsWheel);
  Press(n::SettingsHigh);
  Press(n::SettingsSoundOff);
  EXPECT_EQ(Lit(steering), Only(n::SettingsWheel));
  EXPECT_EQ(Lit(quality), Only(n::SettingsHigh));
  EXPECT_EQ(Lit(sound), Only(n::SettingsSoundOff));
}

TEST_F(ChoiceLook, TheShowroomsSoundButtonsSwapTheirLookWithTheSound) {
  namespace n = scenes::menu_names;
  eng.LoadScene(scenes_names::MenuScene);
  eng.RunFrame();
  auto colour = [&](std::string_view name) {
    return eng.engine().Find(name)->GetComponent<UiImage>()->color;
  };
  // Taken before any press, so the checks below ask for an exact swap of these two values and
  // back.
  const Color lit = colour(n::SoundOn), dim = colour(n::SoundOff);  // sound on at first
  EXPECT_NE(lit, dim);
  Press(n::SoundOff);
  EXPECT_EQ(colour(n::SoundOff), lit);
  EXPECT_EQ(colour(n::SoundOn), dim);
  Press(n::SoundOn);
  EXPECT_EQ(colour(n::SoundOn), lit);
  EXPECT_EQ(colour(n::SoundOff), dim);
}

TEST_F(ChoiceLook, TheBusPausePanelLightsTheSchemeInUse) {
  eng.store().SetInt(keys::Mode, keys::kBusModeDay);
  scene_flow::LoadLevelScenes(eng.engine(), scenes_names::Day, scenes_names::BusGameScene);
  eng.RunFrame();
  Press(scenes::names::BusPause);
  eng.RunSeconds(1.1);  // the advert cover goes
  // Filled completely before the views are made: row points into these strings, and growing the
  // vector afterwards could move them.
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) names.push_back(scenes::names::BusControlScheme(i));
  const std::vector<std::string_view> row(names.begin(), names.end());
  // Scheme 0 comes last, so its light has to come back after 1 and 2 were chosen.
  for (int i : {1, 2, 0}) {
    Press(names[static_cast<size_t>(i)]);
    EXPECT_EQ(Lit(row), Only(names[static_cast<size_t>(i)]));
  }
}

TEST_F(ChoiceLook, TheCargoPausePanelLightsTheSchemeInUse) {
  eng.store().SetInt(keys::Mode, keys::kCargoModeDay);
  eng.scenes().LoadScene(*scene_flow::CargoEnvironmentScene(keys::kCargoModeDay), LoadMode::Single);
  eng.scenes().LoadScene(scenes::scene_ids::CargoStart, LoadMode::Additive);
  // The loads take effect in the frames that follow, and the controller used below comes with the
  // GameScene added after them.
  eng.RunFrames(3);
  // Chosen directly and not by a button of the panel, so the panel has to show a scheme it was not
  // told of by a press.
  eng.engine().vehicles().SelectControlScheme(ControlScheme::Tilt);
  Game_Controller::instance->Pause();
  eng.RunFrame();
  std::vector<std::string> names;
  for (int ct = 0; ct < 3; ++ct) names.push_back(scenes::cargo_names::ControlScheme(ct));
  const std::vector<std::string_view> row(names.begin(), names.end());
  EXPECT_EQ(Lit(row),
            Only(scenes::cargo_names::ControlScheme(2)));  // tilt, in this flow's numbering
}

}  // namespace
}  // namespace bl
