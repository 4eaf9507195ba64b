// Layout of every screen as a player sees it: texts fit their rectangles at their font size
// (word-wrapped, no word broken), and controls shown at the same time do not lie on top of one
// another. Checked after set-up, with the panels as their components left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menus/main_menu_controller.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "runtime/ui_system.h"
#include "scenes/game_scenes.h"
#include "scenes/menu_scene.h"
#include "scenes/startup_scenes.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Builds the path from the leaf upwards, so an object "Caption" whose parent is "Brake" under
// "Hud" reads "Hud/Brake/Caption" in a failure message. A root object gives just its own name.
std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const GameObject* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

// The walk starts at the object itself, so the object that holds the canvas counts as under it.
bool UnderCanvas(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p->GetComponent<UiCanvas>()) return true;
  return false;
}

// Every text of the loaded scenes, shown or not, that does not fit its rectangle.
std::vector<std::string> TextsThatOverflow(Engine& e, int& checked) {
  std::vector<std::string> bad;
  checked = 0;
  e.ForEachObject([&](GameObject& o) {
    const UiText* t = o.GetComponent<UiText>();
    const UiRect* r = o.GetComponent<UiRect>();
    // An object without a rectangle, or with an empty text, has nothing to measure and is left out
    // of the count.
    if (!t || !r || t->text.empty() || !UnderCanvas(o)) return;
    const Rect box = r->canvasRect();
    // Counted before the fit is judged, so the caller can tell a screen whose texts fit from one
    // where no text was measured.
    ++checked;
    if (!scenes::ui::TextFits(t->text, static_cast<float>(t->fontSize), {box.width, box.height}))
      bad.push_back(PathOf(o) + " \"" + t->text + "\" at " + std::to_string(t->fontSize) + " in " +
                    std::to_string(static_cast<int>(box.width)) + "x" +
                    std::to_string(static_cast<int>(box.height)));
  });
  return bad;
}

// Any one of these components makes an object a control; sliders, pedals and dashboard buttons
// count as well as plain buttons.
bool IsControl(const GameObject& o) {
  return o.GetComponent<UiButton>() || o.GetComponent<UiSlider>() ||
         o.GetComponent<OnScreenControl>() || o.GetComponent<PedalButton>() ||
         o.GetComponent<DashboardButton>();
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: with a from x
// 0 to 10 and b starting at x 10, the test b.x < a.x + a.width is 10 < 10 and fails.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Pairs of sibling controls, both switched on, whose rectangles overlap.
std::vector<std::string> OverlappingControls(Engine& e) {
  std::vector<std::string> bad;
  e.ForEachObject([&](GameObject& parent) {
    if (!UnderCanvas(parent)) return;
    std::vector<const GameObject*> shown;
    for (size_t i = 0; i < parent.childCount(); ++i) {
      const GameObject* c = parent.child(i);
      // Looks at the child's own switch, not its parents', so the controls of a closed panel are
      // still checked against each other as they would lie once it opens. Controls held by
      // different parents are not compared here.
      if (c && c->activeSelf() && IsControl(*c) && c->GetComponent<UiRect>()) shown.push_back(c);
    }
    // The inner index starts after the outer one, so a pair is reported once and a control is
    // never compared with itself.
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        if (Overlap(shown[i]->GetComponent<UiRect>()->canvasRect(),
                    shown[j]->GetComponent<UiRect>()->canvasRect()))
          bad.push_back(PathOf(*shown[i]) + " and " + shown[j]->name());
  });
  return bad;
}

// One way to bring a screen up. The name ends up in the test's name, so it must be unique within
// its suite and hold only letters, digits and underscores, as GoogleTest demands.
struct Screen {
  const char* what;
  std::function<void(test::TestEngine&)> open;
};

class ScreenLayout : public ::testing::TestWithParam<Screen> {};

// Scenes are registered before the screen is opened, because the opening functions load them by
// name. The helpers return lists of offenders, so one run reports all of them and not just the
// first.
TEST_P(ScreenLayout, TextsFitAndControlsShownTogetherDoNotOverlap) {
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  GetParam().open(eng);
  int checked = 0;
  const std::vector<std::string> texts = TextsThatOverflow(eng.engine(), checked);
  // Without this a screen that failed to build its texts would pass, since an empty screen has no
  // overflowing ones.
  EXPECT_GT(checked, 0) << "no texts on this screen";
  EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
  const std::vector<std::string> controls = OverlappingControls(eng.engine());
  EXPECT_TRUE(controls.empty()) << ::testing::PrintToString(controls);
}

// The scene is loaded at once, but starts come only with the next frame, so frames are run before
// anything is measured.
void Load(test::TestEngine& eng, std::string_view scene) {
  eng.LoadScene(scene);
  eng.RunFrames(2);
}

// The mode must have a cargo environment, because the optional is dereferenced without a check.
// The environment is loaded first and as a single load: in the other order it would replace the
// start scene instead of joining it.
void Cargo(test::TestEngine& eng, int mode) {
  // Stored before the loads, so the mode is already in place when the components of the new scenes
  // are set up.
  eng.store().SetInt(keys::Mode, mode);
  eng.scenes().LoadScene(*scene_flow::CargoEnvironmentScene(mode), LoadMode::Single);
  eng.scenes().LoadScene(scenes::scene_ids::CargoStart, LoadMode::Additive);
  eng.RunFrames(3);
}

// Parking has no entry in the bus environment table, so it falls back to the day scene here. The
// loads wait for the next frame, which is why frames are run before the caller looks at the
// result.
void Bus(test::TestEngine& eng, int mode) {
  eng.store().SetInt(keys::Mode, mode);
  scene_flow::LoadLevelScenes(eng.engine(),
                              scene_flow::BusEnvironmentScene(mode).value_or(scenes_names::Day),
                              scenes_names::BusGameScene);
  eng.RunFrames(2);
}

const Screen kScreens[] = {
    {"LoadingScreen", [](test::TestEngine& e) { Load(e, scenes::scene_ids::FirstLoading); }},
    {"Showroom", [](test::TestEngine& e) { Load(e, scenes_names::MenuScene); }},
    // The level list with its current level ("Play It") and the unlocked ones.
    {"ShowroomLevels",
     [](test::TestEngine& e) {
       // Written before the menu scene loads, so the menu's components find the unlocked count
       // from their set-up on.
       e.store().SetInt(keys::UnlockDay, 4);
       Load(e, scenes_names::MenuScene);
       e.engine().FindComponent<MainMenuController>()->SelectMode(keys::kBusModeDay);
       // One more frame lets the freshly opened list settle before its texts and buttons are
       // measured.
       e.RunFrame();
     }},
    {"Garage", [](test::TestEngine& e) { Load(e, scenes::scene_ids::Garage); }},
    {"BusLevel", [](test::TestEngine& e) { Bus(e, keys::kBusModeNight); }},
    {"ParkingLevel", [](test::TestEngine& e) { Bus(e, keys::kBusModeParking); }},
    {"CargoMission", [](test::TestEngine& e) { Cargo(e, keys::kCargoModeAutumn); }},
};

// The generator names each case after its screen, so a failure reads as "Garage" and not as an
// index.
INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenLayout, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.what); });

// The cinematic border's bars cover this share of the screen at the top and the bottom.
constexpr float kBorderBar = 0.12f;

// Canvas y grows upwards and a rectangle's y is its lower edge, so an object whose y is at or
// above the bar's lower edge lies wholly behind the bar. On a canvas 1000 units high that edge
// would be 1000 * (1 - 0.12) = 880.
TEST(BusHudLayout, ChancesAndPauseHideWhollyBehindTheTopBarOfACutScene) {
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  Bus(eng, keys::kBusModeDay);
  const float barBottom = kCanvasHeight * (1 - kBorderBar);
  for (const char* name : {"DamageChance", "PauseBtn"}) {
    GameObject* o = eng.engine().Find(name);
    // Stops the test here, because the next line reads through the pointer.
    ASSERT_NE(o, nullptr) << name;
    const Rect r = o->GetComponent<UiRect>()->canvasRect();
    EXPECT_GE(r.y, barBottom) << name << " shows a sliver below the top bar";
  }
}

// While driving, what a finger can reach: every live control on the screen whole and over no
// other (whatever panels hold them), no button's caption over another control, and every pedal
// named, so a new driver reads what it does.
class DrivingHudReach : public ::testing::TestWithParam<Screen> {};

// Gathers live controls and captions from all panels in one pass, then compares each control with
// the screen, the other controls and the captions. Unlike the sibling check above, this one finds
// clashes between different panels.
TEST_P(DrivingHudReach, EveryLiveControlIsOnScreenClearOfTheOthersAndEveryPedalIsNamed) {
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  GetParam().open(eng);
  // Half a second at the fixture's default of 60 frames a second, on top of the frames the opening
  // function ran.
  eng.RunFrames(30);
  std::vector<const GameObject*> controls, captions;
  eng.engine().ForEachObject([&](GameObject& o) {
    // Here the whole chain of parents must be switched on, since only what is really showing can
    // be touched.
    if (!o.activeInHierarchy() || !UnderCanvas(o) || !o.GetComponent<UiRect>()) return;
    if (IsControl(o)) controls.push_back(&o);
    if (o.name() == "Caption" && o.GetComponent<UiText>()) captions.push_back(&o);
  });
  // Guards the loops below, which would pass without checking anything if the controls had not
  // come up.
  ASSERT_GE(controls.size(), 6u);
  const Rect screen{0, 0, kCanvasWidth, kCanvasHeight};
  int pedals = 0;
  for (const GameObject* c : controls) {
    const Rect r = c->GetComponent<UiRect>()->canvasRect();
    EXPECT_TRUE(r.x >= screen.x && r.y >= screen.y && r.x + r.width <= screen.width &&
                r.y + r.height <= screen.height)
        << PathOf(*c) << " runs off the screen";
    // Comparing addresses gives each pair a single turn and leaves out the control itself.
    for (const GameObject* other : controls)
      if (other < c && Overlap(r, other->GetComponent<UiRect>()->canvasRect()))
        ADD_FAILURE() << PathOf(*c) << " overlaps " << PathOf(*other);
    // A caption may lie on the control that is its parent, but not on any other.
    for (const GameObject* t : captions)
      if (t->parent() != c && Overlap(t->GetComponent<UiRect>()->canvasRect(), r))
        ADD_FAILURE() << "the caption " << PathOf(*t) << " lies over " << PathOf(*c);
    const auto* onScreen = c->GetComponent<OnScreenControl>();
    // The accelerator may be an on-screen control without a pedal component, so its role is
    // checked as well.
    if (c->GetComponent<PedalButton>() ||
        (onScreen && onScreen->role == OnScreenRole::Accelerator)) {
      ++pedals;
      // Only a live, non-empty text named "Caption" directly under the pedal counts as its name; a
      // deeper one would not be found.
      const bool named = std::any_of(captions.begin(), captions.end(), [&](const GameObject* t) {
        return t->parent() == c && !t->GetComponent<UiText>()->text.empty();
      });
      EXPECT_TRUE(named) << PathOf(*c) << " has no name under it";
    }
  }
  EXPECT_GE(pedals, 3) << "drive, brake and reverse";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DrivingHudReach,
    ::testing::Values(Screen{"Night", [](test::TestEngine& e) { Bus(e, keys::kBusModeNight); }},
                      Screen{"Day", [](test::TestEngine& e) { Bus(e, keys::kBusModeDay); }},
                      Screen{"Parking", [](test::TestEngine& e) { Bus(e, keys::kBusModeParking); }},
                      Screen{"CargoMission",
                             [](test::TestEngine& e) {
                               Cargo(e, keys::kCargoModeAutumn);
                               // The controls come up once the mission's opening has played.
                               for (int i = 0; i < 1200; ++i) {
                                 // Lookup by name sees active objects only, so this is null until
                                 // the controls are switched on. The loop ends as soon as they
                                 // show, and gives up after 1200 frames, which is 20 seconds at 60
                                 // frames a second.
                                 const GameObject* c = e.engine().Find("AllControlls");
                                 if (c && c->activeInHierarchy()) break;
                                 e.RunFrame();
                               }
                             }}),
    [](const auto& info) { return std::string(info.param.what); });

// One measuring case: the text, its font size, the box as width and height, and whether it should
// fit.
struct Fit {
  const char* text;
  float fontSize;
  Vec2 box;
  bool fits;
};

class TextMeasure : public ::testing::TestWithParam<Fit> {};

TEST_P(TextMeasure, AWordWiderThanItsBoxOrTooManyLinesDoesNotFit) {
  const Fit& f = GetParam();
  EXPECT_EQ(scenes::ui::TextFits(f.text, f.fontSize, f.box), f.fits) << f.text;
}

// The two "CITY ROUTES" rows with 400 units of width differ only in height: the two lines have
// room in 240 but not in 150. The empty text fits even a box smaller than its font size.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextMeasure,
    ::testing::Values(Fit{"AUTUMN", 100, {360, 260}, false},     // breaks as "AUTUM" / "N"
                      Fit{"AUTUMN", 70, {360, 260}, true},       // one line
                      Fit{"CITY ROUTES", 80, {400, 240}, true},  // two lines
                      Fit{"CITY ROUTES", 80, {400, 150}, false},
                      Fit{"Play It", 26, {150, 40}, true}, Fit{"", 40, {10, 10}, true}));

// The wanted size is an upper limit: "PLAY" stays at 58 and is not enlarged to fill its box. For
// the long text the result must fit while one size larger must not, which pins it as the point
// where fitting stops, not merely some smaller size.
TEST(TextMeasure, FitFontSizeKeepsTheWantedSizeWhenItFitsAndShrinksOtherwise) {
  EXPECT_EQ(scenes::ui::FitFontSize("PLAY", {440, 140}, 58), 58);
  const int shrunk = scenes::ui::FitFontSize("ADVENTURE PARKING", {320, 260}, 109);
  EXPECT_LT(shrunk, 109);
  EXPECT_TRUE(scenes::ui::TextFits("ADVENTURE PARKING", static_cast<float>(shrunk), {320, 260}));
  EXPECT_FALSE(
      scenes::ui::TextFits("ADVENTURE PARKING", static_cast<float>(shrunk + 1), {320, 260}));
}

}  // namespace
}  // namespace bl
