// The desktop player's options: the options file, key and pad rebinding (a rebound key drives,
// the old one no longer, and the binding survives a restart), pads handing over when one is
// removed (SDL's virtual joysticks), and the options screen's capture of a new binding.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/input_map.h"
#include "desktop/options.h"
#include "desktop/options_screen.h"
#include "desktop/ui_focus.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "runtime/ui_system.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

SDL_Event KeyEvent(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  return e;
}

class OptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("busline-options-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path() const { return (dir_ / "busline" / "options.txt").string(); }
  fs::path dir_;
  Log log_;
};

TEST_F(OptionsFile, EveryOptionSurvivesWritingAndReadingBack) {
  PlayerOptions o;
  o.windowWidth = 1600;
  o.windowHeight = 900;
  o.hasWindowPosition = true;
  o.windowX = -20;
  o.windowY = 40;
  o.fullscreen = true;
  o.vsync = false;
  o.uiTextScale = 1.25f;
  o.mute = true;
  o.captions = false;
  o.showFrameRate = true;
  o.bindings.keys[static_cast<int>(Action::Horn)] = {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_KP_5};
  o.bindings.keys[static_cast<int>(Action::Lights)] = {};
  o.bindings.pad[static_cast<int>(Action::Brake)] = {
      {PadControl::Kind::AxisMinus, SDL_CONTROLLER_AXIS_RIGHTY},
      {PadControl::Kind::Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN}};
  ASSERT_TRUE(SaveOptions(Path(), o, log_)) << (log_.lines().empty() ? "" : log_.lines().back());
  EXPECT_FALSE(fs::exists(Path() + ".new"));
  const PlayerOptions back = LoadOptions(Path(), log_);
  EXPECT_EQ(back, o) << FormatOptions(back);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(OptionsFile, AMissingFileGivesTheDefaultsAndBadLinesAreSkippedWithAReason) {
  EXPECT_EQ(LoadOptions(Path(), log_), PlayerOptions{});
  fs::create_directories(dir_ / "busline");
  std::ofstream(Path()) << "# edited by hand\n"
                           "window_width = 1920\n"
                           "window_height = tall\n"
                           "ui_text_size = 9\n"
                           "mute\n"
                           "colour = red\n"
                           "key.honk = H\n"
                           "key.horn = Nokey, J\n"
                           "pad.camera = z, axis:lefty-\n";
  const PlayerOptions o = LoadOptions(Path(), log_);
  EXPECT_EQ(o.windowWidth, 1920);
  EXPECT_EQ(o.windowHeight, 720);
  EXPECT_EQ(o.uiTextScale, 1.0f);
  EXPECT_EQ(o.bindings.keys[static_cast<int>(Action::Horn)],
            (std::vector<SDL_Scancode>{SDL_SCANCODE_J}));
  EXPECT_EQ(o.bindings.pad[static_cast<int>(Action::Camera)],
            (std::vector<PadControl>{{PadControl::Kind::AxisMinus, SDL_CONTROLLER_AXIS_LEFTY}}));
  // One line each for: tall, 9, no '=', colour, honk, Nokey, z.
  EXPECT_EQ(log_.lines().size(), 7u);
  for (const char* what :
       {"line 3", "line 4", "line 5", "\"colour\"", "\"honk\"", "\"Nokey\"", "\"z\""}) {
    bool found = false;
    for (const std::string& l : log_.lines()) found |= l.find(what) != std::string::npos;
    EXPECT_TRUE(found) << what;
  }
}

TEST(OptionsFolders, ConfigAndPicturesFollowTheXdgVariables) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldPictures = std::getenv("XDG_PICTURES_DIR");
  const std::string keepConfig = oldConfig ? oldConfig : "",
                    keepPictures = oldPictures ? oldPictures : "";
  const fs::path dir = fs::temp_directory_path() / ("busline-xdg-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  unsetenv("XDG_PICTURES_DIR");
  EXPECT_EQ(ConfigFolder(), (dir / "busline").string());
  std::ofstream(dir / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(PicturesFolder(), std::string(std::getenv("HOME")) + "/Bilder");
  setenv("XDG_PICTURES_DIR", "/srv/pics", 1);
  EXPECT_EQ(PicturesFolder(), "/srv/pics");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(ConfigFolder(), std::string(std::getenv("HOME")) + "/.config/busline");
  oldConfig ? setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  oldPictures ? setenv("XDG_PICTURES_DIR", keepPictures.c_str(), 1) : unsetenv("XDG_PICTURES_DIR");
  fs::remove_all(dir);
}

TEST_F(OptionsFile, AReboundKeyDrivesTheOldOneNoLongerAndTheBindingSurvivesARestart) {
  Bindings b = Bindings::Defaults();
  b.keys[static_cast<int>(Action::Accelerate)] = {SDL_SCANCODE_I};
  {
    test::TestEngine eng;
    rt::UiSystem ui(eng.runtime());
    InputMapper input(eng.engine(), ui);
    input.SetBindings(b);
    input.HandleEvent(KeyEvent(SDL_SCANCODE_I, true), 1280, 720);
    input.Apply(eng.engine(), 1280, 720);
    EXPECT_EQ(eng.engine().vehicles().deviceControls.throttle, 1);
    EXPECT_FALSE(eng.engine().vehicles().deviceControls.reverse);
    input.HandleEvent(KeyEvent(SDL_SCANCODE_I, false), 1280, 720);
    for (SDL_Scancode old : {SDL_SCANCODE_UP, SDL_SCANCODE_W}) {
      input.HandleEvent(KeyEvent(old, true), 1280, 720);
      input.Apply(eng.engine(), 1280, 720);
      EXPECT_EQ(eng.engine().vehicles().deviceControls.throttle, 0) << SDL_GetScancodeName(old);
      EXPECT_FALSE(eng.engine().vehicles().deviceActive);
      input.HandleEvent(KeyEvent(old, false), 1280, 720);
    }
    PlayerOptions o;
    o.bindings = input.bindings();
    ASSERT_TRUE(SaveOptions(Path(), o, log_));
  }
  // The next run reads the file and drives with the same key.
  test::TestEngine eng;
  rt::UiSystem ui(eng.runtime());
  InputMapper input(eng.engine(), ui);
  input.SetBindings(LoadOptions(Path(), log_).bindings);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_I, true), 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_EQ(eng.engine().vehicles().deviceControls.throttle, 1);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_I, false), 1280, 720);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_UP, true), 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_EQ(eng.engine().vehicles().deviceControls.throttle, 0);
}

TEST(OptionsScreenCapture, TheNextKeyOrPadControlBecomesTheActionsOwnAndLeavesTheOther) {
  PlayerOptions o;
  OptionsScreen screen;
  screen.StartCapture(Action::Horn, false);
  // The key leaves the action it had (Space brakes by default).
  EXPECT_TRUE(screen.CaptureEvent(KeyEvent(SDL_SCANCODE_SPACE, true), o));
  EXPECT_EQ(o.bindings.keys[static_cast<int>(Action::Horn)],
            (std::vector<SDL_Scancode>{SDL_SCANCODE_SPACE}));
  EXPECT_TRUE(o.bindings.keys[static_cast<int>(Action::Brake)].empty());
  // Nothing is waiting now: events pass.
  EXPECT_FALSE(screen.CaptureEvent(KeyEvent(SDL_SCANCODE_K, true), o));
  // Escape cancels a wait without binding.
  screen.StartCapture(Action::Lights, false);
  EXPECT_TRUE(screen.CaptureEvent(KeyEvent(SDL_SCANCODE_ESCAPE, true), o));
  EXPECT_EQ(o.bindings.keys[static_cast<int>(Action::Lights)],
            (std::vector<SDL_Scancode>{SDL_SCANCODE_L}));
  // A pad: a small stick wobble is no choice, a full push is.
  screen.StartCapture(Action::Camera, true);
  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTX;
  axis.caxis.value = 4000;
  EXPECT_TRUE(screen.CaptureEvent(axis, o));
  EXPECT_EQ(o.bindings.pad[static_cast<int>(Action::Camera)],
            (std::vector<PadControl>{{PadControl::Kind::Button, SDL_CONTROLLER_BUTTON_Y}}));
  axis.caxis.value = -30000;
  EXPECT_TRUE(screen.CaptureEvent(axis, o));
  EXPECT_EQ(o.bindings.pad[static_cast<int>(Action::Camera)],
            (std::vector<PadControl>{{PadControl::Kind::AxisMinus, SDL_CONTROLLER_AXIS_RIGHTX}}));
}

// Two virtual pads: both drive; removing the one in use hands over to the other.
TEST(PadHandOver, AnyConnectedPadDrivesAndARemovedPadHandsOverToTheOther) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  const int first = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  const int second = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(first, 0) << SDL_GetError();
  ASSERT_GE(second, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(first));
  test::TestEngine eng;
  rt::UiSystem ui(eng.runtime());
  {
    InputMapper input(eng.engine(), ui);
    // The window feeds its events; the pads arrive as added devices.
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) input.HandleEvent(e, 1280, 720);
    input.OpenControllers();
    ASSERT_EQ(input.openControllerCount(), 2);
    SDL_Joystick* a = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(first));
    SDL_Joystick* b = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(second));
    ASSERT_TRUE(a && b);
    auto throttle = [&] {
      SDL_GameControllerUpdate();
      input.Apply(eng.engine(), 1280, 720);
      return eng.engine().vehicles().deviceControls.throttle;
    };
    // A trigger's raw axis runs from -32768 (let go) to 32767 (pressed home).
    for (SDL_Joystick* j : {a, b})
      for (int t : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        SDL_JoystickSetVirtualAxis(j, t, -32768);
    EXPECT_EQ(throttle(), 0);
    SDL_JoystickSetVirtualAxis(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_NEAR(throttle(), 1, 0.01);
    SDL_JoystickSetVirtualAxis(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualAxis(b, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    EXPECT_NEAR(throttle(), 0.5, 0.01);
    // The first pad goes: the second keeps driving.
    SDL_JoystickSetVirtualAxis(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    const SDL_JoystickID gone = SDL_JoystickGetDeviceInstanceID(first);
    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0) << SDL_GetError();
    SDL_PumpEvents();
    bool removed = false;
    while (SDL_PollEvent(&e)) {
      removed |= e.type == SDL_CONTROLLERDEVICEREMOVED && e.cdevice.which == gone;
      input.HandleEvent(e, 1280, 720);
    }
    EXPECT_TRUE(removed);
    EXPECT_EQ(input.openControllerCount(), 1);
    EXPECT_NEAR(throttle(), 0.5, 0.01);
    SDL_JoystickSetVirtualAxis(b, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_NEAR(throttle(), 1, 0.01);
  }
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

SDL_Event Key(SDL_Scancode sc, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// A menu row of three buttons and a slider below; a panel may cover the third button.
struct FocusMenu {
  test::TestEngine eng;
  rt::UiSystem ui{eng.runtime()};
  UiFocus focus{eng.engine(), ui};
  int clicks[3] = {};
  GameObject* buttons[3] = {};
  UiSlider* slider = nullptr;
  GameObject* canvas = nullptr;
  FocusMenu() {
    canvas = &eng.CreateObject("Canvas");
    canvas->AddComponent<UiCanvas>();
    canvas->AddComponent<UiRect>().Fill();
    for (int i = 0; i < 3; ++i) {
      GameObject& b = eng.CreateObject("Btn" + std::to_string(i), canvas);
      b.AddComponent<UiRect>().Place({-400.0f + 400 * i, 200}, {300, 120});
      b.AddComponent<UiButton>().AddListener([this, i] { ++clicks[i]; });
      buttons[i] = &b;
    }
    GameObject& s = eng.CreateObject("Slider", canvas);
    s.AddComponent<UiRect>().Place({0, -100}, {600, 40});
    slider = &s.AddComponent<UiSlider>();
    slider->SetValue(0.5f);
  }
};

TEST(UiFocus, KeysMoveTheFocusAcrossTheMenuAndEnterPressesTheFocusedButton) {
  FocusMenu m;
  EXPECT_TRUE(m.focus.menuMode());
  EXPECT_FALSE(m.focus.ring());
  EXPECT_TRUE(m.focus.HandleEvent(Key(SDL_SCANCODE_TAB)));  // the first in reading order
  EXPECT_EQ(m.focus.focused(), m.buttons[0]);
  ASSERT_TRUE(m.focus.ring());
  EXPECT_TRUE(m.focus.HandleEvent(Key(SDL_SCANCODE_RIGHT)));
  EXPECT_EQ(m.focus.focused(), m.buttons[1]);
  EXPECT_TRUE(m.focus.HandleEvent(Key(SDL_SCANCODE_RETURN)));
  EXPECT_EQ(m.clicks[1], 1);
  EXPECT_EQ(m.clicks[0] + m.clicks[2], 0);
  // Down reaches the slider; left and right move it.
  m.focus.HandleEvent(Key(SDL_SCANCODE_DOWN));
  EXPECT_EQ(m.focus.focused(), &m.slider->gameObject());
  m.focus.HandleEvent(Key(SDL_SCANCODE_RIGHT));
  EXPECT_NEAR(m.slider->value(), 0.6f, 1e-4);
  // Shift+Tab goes back round.
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB, KMOD_LSHIFT));
  EXPECT_EQ(m.focus.focused(), m.buttons[2]);
}

TEST(UiFocus, APanelOverAControlTakesItOutAndDrivingKeepsTheArrowsForTheVehicle) {
  FocusMenu m;
  GameObject& panel = m.eng.CreateObject("Panel", m.canvas);
  panel.AddComponent<UiRect>().Place({400, 200}, {340, 160});
  panel.AddComponent<UiImage>();
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB));
  m.focus.HandleEvent(Key(SDL_SCANCODE_RIGHT));
  m.focus.HandleEvent(Key(SDL_SCANCODE_RIGHT));
  EXPECT_EQ(m.focus.focused(), m.buttons[1]);  // the third is under the panel
  // The focused button goes: the focus lands on what is left.
  m.buttons[1]->SetActive(false);
  m.focus.Update();
  EXPECT_EQ(m.focus.focused(), m.buttons[0]);
  // A dashboard on screen means a vehicle is driven: the arrows are not the menu's.
  GameObject& dash = m.eng.CreateObject("Dash", m.canvas);
  dash.AddComponent<UiRect>().Place({0, -400}, {100, 100});
  dash.AddComponent<DashboardButton>();
  EXPECT_FALSE(m.focus.menuMode());
  EXPECT_FALSE(m.focus.HandleEvent(Key(SDL_SCANCODE_RIGHT)));
  EXPECT_TRUE(m.focus.HandleEvent(Key(SDL_SCANCODE_TAB)));
  // The game's pause panel makes it a menu again.
  m.eng.CreateObject("LevelPausePenal", m.canvas);
  EXPECT_TRUE(m.focus.menuMode());
}

TEST(UiFocus, TheOptionsEntryIsAStopInReadingOrderAndEnterOpensItAndPressesAreSeenByTheUi) {
  FocusMenu m;
  std::vector<int> seen;  // what a replay's recorder sees of the presses
  m.ui.observer = [&](int kind, int, Vec2, std::string_view) { seen.push_back(kind); };
  Rect below = m.slider->gameObject().GetComponent<UiRect>()->canvasRect();
  below.y -= 200;
  int opened = 0;
  m.focus.SetExtraStop(below, [&] { ++opened; });
  // Shift+Tab from nothing goes to the last stop in reading order: the entry, under the slider.
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB, KMOD_LSHIFT));
  EXPECT_TRUE(m.focus.extraFocused());
  EXPECT_EQ(m.focus.focused(), nullptr);
  ASSERT_TRUE(m.focus.ring());
  EXPECT_EQ(*m.focus.ring(), below);
  EXPECT_TRUE(m.focus.HandleEvent(Key(SDL_SCANCODE_RETURN)));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(m.clicks[0] + m.clicks[1] + m.clicks[2], 0);
  // Up leaves it for the slider; Tab comes round to it again and on to the first button.
  m.focus.HandleEvent(Key(SDL_SCANCODE_UP));
  EXPECT_EQ(m.focus.focused(), &m.slider->gameObject());
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB));
  EXPECT_TRUE(m.focus.extraFocused());
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB));
  EXPECT_EQ(m.focus.focused(), m.buttons[0]);
  // Enter on a game button is a press through the UI system, like a click.
  seen.clear();
  m.focus.HandleEvent(Key(SDL_SCANCODE_RETURN));
  EXPECT_EQ(m.clicks[0], 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));  // pointer down, pointer up
  // The entry goes (the options screen opened): a focus on it moves to what is left.
  m.focus.HandleEvent(Key(SDL_SCANCODE_TAB, KMOD_LSHIFT));  // round from the first to the last
  ASSERT_TRUE(m.focus.extraFocused());
  m.focus.SetExtraStop(std::nullopt, {});
  m.focus.Update();
  EXPECT_FALSE(m.focus.extraFocused());
  EXPECT_EQ(m.focus.focused(), m.buttons[0]);
}

}  // namespace
}  // namespace bl::desktop
