// The window remembers its size, place and fullscreen state in the player's options file: a
// window resized and moved in one run opens that way in the next.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/desktop_app.h"
#include "desktop/options.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

// Runs the desktop window three times on a virtual display, all sharing one temporary options
// file. The first run resizes and moves its window from the frame callback; what it saved is then
// loaded and carried into two more runs, one windowed and one fullscreen, which record the
// window's state in an early frame and quit.
TEST(WindowMemory, SizePlaceAndFullscreenComeBackInTheNextRun) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("busline-window-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const std::string path = (dir / "options.txt").string();
  {
    test::TestEngine eng;
    eng.runtime().CreateEmptyScene("Empty");
    DesktopOptions opt;
    opt.optionsPath = path;
    opt.quitAfterS = 30;
    opt.onFrame = [&](rt::Runtime& rt, const FrameInfo& f) {
      SDL_Window* w = SDL_GL_GetCurrentWindow();
      if (f.frame == 2) {
        SDL_SetWindowSize(w, 800, 480);
        SDL_SetWindowPosition(w, 60, 40);
      }
      // Waits until a frame reports the new size before quitting; quitAfterS bounds the wait.
      if (f.frame > 2 && f.width == 800 && f.height == 480) rt.os().Quit();
    };
    DesktopResult r = RunDesktopWithResult(eng.runtime(), opt);
    ASSERT_TRUE(r.error.empty()) << r.error;
  }
  Log log;
  PlayerOptions saved = LoadOptions(path, log);
  EXPECT_EQ(saved.windowWidth, 800);
  EXPECT_EQ(saved.windowHeight, 480);
  EXPECT_TRUE(saved.hasWindowPosition);
  EXPECT_FALSE(saved.fullscreen);
  // The next run opens there at that size (not the caller's), then fullscreen once the options
  // say so.
  for (bool fullscreen : {false, true}) {
    // Only the fullscreen flag changes; size and place stay as the first run saved them.
    saved.fullscreen = fullscreen;
    ASSERT_TRUE(SaveOptions(path, saved, log));
    int width = 0, height = 0, x = 0, y = 0;
    Uint32 flags = 0;
    test::TestEngine eng;
    eng.runtime().CreateEmptyScene("Empty");
    DesktopOptions opt;
    opt.optionsPath = path;
    opt.width = 1280;
    opt.height = 720;
    opt.quitAfterS = 30;
    opt.onFrame = [&](rt::Runtime& rt, const FrameInfo& f) {
      if (f.frame == 1) {
        SDL_Window* w = SDL_GL_GetCurrentWindow();
        flags = SDL_GetWindowFlags(w);
        SDL_GetWindowSize(w, &width, &height);
        SDL_GetWindowPosition(w, &x, &y);
        rt.os().Quit();
      }
    };
    RunDesktopWithResult(eng.runtime(), opt);
    // SDL's desktop fullscreen flag includes this bit, so either fullscreen mode counts.
    EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, fullscreen);
    if (!fullscreen) {
      EXPECT_EQ(width, 800);
      EXPECT_EQ(height, 480);
      EXPECT_EQ(x, saved.windowX);
      EXPECT_EQ(y, saved.windowY);
    }
    // Loads the file again, since the flag must also survive the run itself.
    EXPECT_EQ(LoadOptions(path, log).fullscreen, fullscreen);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bl::desktop
