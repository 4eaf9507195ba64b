// The game in a window in German (LANGUAGE=de): the showroom and its settings panel show German
// texts, the options button sits over the settings panel and F10 opens the options screen
// (Escape closes it), and F12 saves a screenshot into the pictures folder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/desktop_app.h"
#include "desktop/options_screen.h"
#include "desktop/translate.h"
#include "desktop/ui_draw.h"
#include "runtime/ui_system.h"
#include "scenes/game_scenes.h"
#include "scenes/menu_scene.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

// Matches a whole drawn text, not a part: "PLAY" is not found in a longer label that contains it.
bool Has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// The run is a small state machine inside onDrawn: each step waits on the wall clock, records what
// it sees and pushes the input for the next. The expectations are checked only after the window
// has closed.
TEST(GermanWindow, TheShowroomAndItsSettingsSpeakGermanF10OpensTheOptionsAndF12SavesAPicture) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  const fs::path pictures =
      fs::temp_directory_path() / ("busline-pictures-" + std::to_string(getpid()));
  // A folder left by an earlier process with the same id would upset the count of exactly one
  // picture.
  fs::remove_all(pictures);
  setenv("LANGUAGE", "de", 1);
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  eng.runtime().scenes().LoadScene(0);

  enum class Step { Showroom, Settings, Picture, Options, Done } step = Step::Showroom;
  bool opened = false, closed = false;
  // Queues press and release together; the game reads them after this hook returns, so their
  // effect is looked for in a later frame.
  auto key = [](SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
  };
  std::vector<std::string> showroom, settings;
  bool entry = false;
  // Negative until the settings button is first found, then the time the current step's wait
  // began.
  double since = -1;
  DesktopOptions opt;
  opt.width = 960;
  opt.height = 540;
  // If the steps stall, the run ends here with step short of Done, which the assertion below
  // reports.
  opt.quitAfterS = 240;
  opt.screenshotFolder = pictures.string();
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    switch (step) {
      case Step::Showroom:
        if (rt.Find(scenes::menu_names::Settings) && f.realTimeS > 1) {
          // Starts the wait once only: a button first found at 2.0 s is pressed on the first frame
          // after 3.5 s.
          if (since < 0) since = f.realTimeS;
          if (f.realTimeS - since > 1.5) {  // the menu has slid in
            // Read before the press, so the list holds the showroom's texts without the settings
            // panel's.
            showroom = f.drawer->drawnTexts();
            f.ui->PressByName(scenes::menu_names::Settings);
            step = Step::Settings;
            since = f.realTimeS;
          }
        }
        break;
      case Step::Settings:
        if (f.realTimeS - since > 1.5) {
          settings = f.drawer->drawnTexts();
          entry = OptionsScreen::EntryPanel(rt) != nullptr;
          SDL_Event e{};
          e.type = SDL_KEYDOWN;
          e.key.keysym.scancode = SDL_SCANCODE_F12;
          SDL_PushEvent(&e);
          e.type = SDL_KEYUP;
          SDL_PushEvent(&e);
          step = Step::Picture;
          since = f.realTimeS;
        }
        break;
      case Step::Picture:
        // Leaves F12 a second to take effect before the options screen is asked for.
        if (f.realTimeS - since > 1) {
          key(SDL_SCANCODE_F10);  // the keyboard's way to the options screen
          step = Step::Options;
          since = f.realTimeS;
        }
        break;
      case Step::Options:
        if (!opened && f.realTimeS - since > 0.5) {
          // Read before Escape is queued; closed is read about half a second later, once over 1 s
          // has passed since F10.
          opened = f.optionsScreen->isOpen();
          key(SDL_SCANCODE_ESCAPE);
        } else if (opened && f.realTimeS - since > 1) {
          closed = !f.optionsScreen->isOpen();
          step = Step::Done;
          rt.os().Quit();
        } else if (f.realTimeS - since > 5) {
          step = Step::Done;
          rt.os().Quit();
        }
        break;
      case Step::Done:
        break;
    }
    // No picture is asked for through the hook, so the one counted below is F12's.
    return {};
  };
  DesktopResult r = RunDesktopWithResult(eng.runtime(), opt);
  // The language and catalogue belong to the whole process, and a failed ASSERT returns at once,
  // so both are reset before the first one.
  unsetenv("LANGUAGE");
  SetCatalogue(Catalogue{});
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(step, Step::Done) << "the showroom did not come up in time";
  EXPECT_TRUE(Has(showroom, "SPIELEN"));
  EXPECT_FALSE(Has(showroom, "PLAY"));
  EXPECT_TRUE(Has(settings, "EINSTELLUNGEN"));
  EXPECT_TRUE(Has(settings, "LENKUNG"));
  EXPECT_FALSE(Has(settings, "SETTINGS"));
  EXPECT_TRUE(entry);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  int saved = 0;
  std::error_code ec;
  // With the error code, a folder that was never made gives an empty loop instead of an exception,
  // and the count of 0 fails the test.
  for (const auto& p : fs::directory_iterator(pictures, ec)) {
    EXPECT_EQ(p.path().extension(), ".png");
    EXPECT_GT(fs::file_size(p.path()), 1000u);
    ++saved;
  }
  EXPECT_EQ(saved, 1);
  fs::remove_all(pictures);
}

}  // namespace
}  // namespace bl::desktop
