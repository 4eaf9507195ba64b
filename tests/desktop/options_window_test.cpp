// The options screen worked without a mouse, in the window: from the showroom's settings panel
// the focus ring reaches the screen's entry button and Enter opens it; the keyboard and then a
// game controller (an SDL virtual pad) move through it, change options and close it, and what
// they changed is in the options file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/desktop_app.h"
#include "desktop/options.h"
#include "desktop/options_screen.h"
#include "desktop/ui_focus.h"
#include "runtime/ui_system.h"
#include "scenes/game_scenes.h"
#include "scenes/menu_scene.h"
#include "tests/desktop/sdl_keys.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

// One input held for one frame, then released for a few: ImGui's navigation reads what is down
// at each frame's start, and a key held longer than its repeat delay (a few slow frames) repeats.
struct Press {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  int padButton = -1;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using test::PushKey;

TEST(OptionsWindow, TheFocusRingOpensTheOptionsAndTheKeyboardAndAPadChangeAndCloseThem) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  const fs::path dir = fs::temp_directory_path() / ("busline-options-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path optionsFile = dir / "options.txt";

  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  eng.runtime().scenes().LoadScene(0);

  SDL_Joystick* pad = nullptr;
  int padIndex = -1;
  enum class Step { Showroom, Settings, Ring, Keyboard, Pad, Done } step = Step::Showroom;
  double since = -1;
  int tabs = 0;
  uint64_t enterFrame = 0;
  bool ringReached = false, openedByEnter = false, closedByEscape = false;
  bool openedByPad = false, closedByPad = false;
  PlayerOptions beforeKeys, afterKeys, beforePad, afterPad;
  bool padChanged = false;
  std::string fileAfterKeys;
  std::vector<Press> script;
  size_t next = 0;
  int phaseFrame = 0;
  // Runs the script one press per six frames; true once it has all run.
  auto play = [&] {
    if (next >= script.size()) return true;
    const Press& p = script[next];
    if (phaseFrame == 0) {
      if (p.key != SDL_SCANCODE_UNKNOWN) PushKey(p.key, true);
      if (p.padButton >= 0) SDL_JoystickSetVirtualButton(pad, p.padButton, SDL_PRESSED);
    } else if (phaseFrame == 1) {
      if (p.key != SDL_SCANCODE_UNKNOWN) PushKey(p.key, false);
      if (p.padButton >= 0) SDL_JoystickSetVirtualButton(pad, p.padButton, SDL_RELEASED);
    }
    if (++phaseFrame == 6) {
      phaseFrame = 0;
      ++next;
    }
    return false;
  };

  DesktopOptions opt;
  opt.width = 960;
  opt.height = 540;
  opt.quitAfterS = 240;
  opt.optionsPath = optionsFile.string();
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    switch (step) {
      case Step::Showroom:
        if (rt.Find(scenes::menu_names::Settings) && f.realTimeS > 1) {
          if (since < 0) since = f.realTimeS;
          if (f.realTimeS - since > 1.5) {  // the menu has slid in
            f.ui->PressByName(scenes::menu_names::Settings);
            step = Step::Settings;
            since = f.realTimeS;
          }
        }
        break;
      case Step::Settings:
        if (f.realTimeS - since > 1.5) step = Step::Ring;
        break;
      case Step::Ring:
        if (f.focus->extraFocused()) {
          if (!ringReached) {
            ringReached = true;
            test::TapKey(SDL_SCANCODE_RETURN);
            since = f.realTimeS;
            enterFrame = f.frame;
          }
        } else if (!ringReached && f.frame % 2 == 0 && tabs < 40) {
          test::TapKey(SDL_SCANCODE_TAB);
          ++tabs;
        }
        // Counted in frames: the screen takes its first focus a frame or two after it opens.
        if (ringReached && f.frame > enterFrame + 15) {
          openedByEnter = f.optionsScreen->isOpen();
          beforeKeys = *f.playerOptions;
          // Up to the tabs (the first focus may be a tab or the first control), down past the
          // window size and the fullscreen box to vertical sync, which space turns off; then
          // escape closes the screen.
          script = {{SDL_SCANCODE_UP},   {SDL_SCANCODE_UP},   {SDL_SCANCODE_DOWN},
                    {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_SPACE}};
          next = 0;
          step = Step::Keyboard;
        }
        if (f.realTimeS - since > 20 && !ringReached) step = Step::Done;
        break;
      case Step::Keyboard:
        if (play()) {
          if (f.optionsScreen->isOpen()) {
            afterKeys = *f.playerOptions;
            test::TapKey(SDL_SCANCODE_ESCAPE);
          } else {
            closedByEscape = true;
            fileAfterKeys = ReadFile(optionsFile);
            padIndex =
                SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
            pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
            if (!pad) {
              step = Step::Done;
              break;
            }
            beforePad = *f.playerOptions;
            // Back opens the screen; the d-pad goes up to the tabs and down to the same box, and A
            // turns it back on.
            script = {{SDL_SCANCODE_UNKNOWN, -1},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_BACK},
                      {SDL_SCANCODE_UNKNOWN, -1},
                      {SDL_SCANCODE_UNKNOWN, -1},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_UP},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_UP},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                      {SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_A}};
            next = 0;
            step = Step::Pad;
          }
        }
        break;
      case Step::Pad:
        if (next == 4 && phaseFrame == 0) openedByPad = f.optionsScreen->isOpen();
        if (play()) {
          if (!padChanged && f.optionsScreen->isOpen()) {
            padChanged = true;
            afterPad = *f.playerOptions;
            script = {{SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_BACK}};
            next = 0;
          } else {
            closedByPad = !f.optionsScreen->isOpen();
            step = Step::Done;
          }
        }
        break;
      case Step::Done:
        rt.os().Quit();
        break;
    }
    return {};
  };
  DesktopResult r = RunDesktopWithResult(eng.runtime(), opt);
  if (pad) SDL_JoystickClose(pad);
  if (padIndex >= 0) SDL_JoystickDetachVirtual(padIndex);
  ASSERT_TRUE(r.error.empty()) << r.error;

  EXPECT_TRUE(ringReached) << "the ring never reached the options button in " << tabs << " tabs";
  EXPECT_TRUE(openedByEnter);
  EXPECT_TRUE(beforeKeys.vsync);
  EXPECT_FALSE(afterKeys.vsync) << FormatOptions(afterKeys);
  afterKeys.vsync = true;
  EXPECT_EQ(afterKeys, beforeKeys) << "only vertical sync changed: " << FormatOptions(afterKeys);
  EXPECT_TRUE(closedByEscape);
  std::vector<std::string> problems;
  EXPECT_FALSE(ParseOptions(fileAfterKeys, problems).vsync) << "closing saves: " << fileAfterKeys;
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  EXPECT_TRUE(openedByPad);
  EXPECT_FALSE(beforePad.vsync);
  EXPECT_TRUE(afterPad.vsync) << FormatOptions(afterPad);
  EXPECT_TRUE(closedByPad);
  // What the pad left is what the file holds: vertical sync back on, the rest as before.
  const PlayerOptions saved = ParseOptions(ReadFile(optionsFile), problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_TRUE(saved.vsync);
  EXPECT_EQ(saved.fullscreen, beforeKeys.fullscreen);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bl::desktop
