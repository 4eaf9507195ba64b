// The frame-rate read-out in the window: absent until asked for, then the frames shown in the
// last second. F3 and the options screen's "Frame rate" box are one setting, the options file's
// frame_rate line: a run started with it on shows the read-out, and F3 turns it off there.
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
#include "desktop/ui_draw.h"
#include "presentation/scene_behaviours.h"
#include "tests/desktop/sdl_keys.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

// The window's own read-out ("58 FPS") among the texts drawn, or -1.
double ReadOut(const std::vector<std::string>& drawn) {
  for (const std::string& t : drawn)
    if (t.size() > 4 && t.compare(t.size() - 4, 4, " FPS") == 0) return std::stod(t);
  return -1;
}

// The scene's own label ("16.7 ms (60 fps)") among the texts drawn.
bool SceneLabel(const std::vector<std::string>& drawn) {
  for (const std::string& t : drawn)
    if (t.find(" ms (") != std::string::npos && t.find(" fps)") != std::string::npos) return true;
  return false;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the window on an empty scene; `step` sees every drawn frame and returns false to quit.
void RunWindow(const fs::path& optionsFile,
               const std::function<bool(test::TestEngine&, const FrameInfo&)>& step) {
  test::TestEngine eng;
  DesktopOptions opt;
  opt.width = 960;
  opt.height = 540;
  opt.quitAfterS = 60;
  opt.optionsPath = optionsFile.string();
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    if (!step(eng, f)) rt.os().Quit();
    return {};
  };
  ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
}

class FrameRateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.Start(why_)) GTEST_SKIP() << "window tests need a display: " << why_;
    dir_ = fs::temp_directory_path() / ("busline-fps-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path OptionsFile() const { return dir_ / "options.txt"; }

  test::XvfbDisplay display_;
  std::string why_;
  fs::path dir_;
};

TEST_F(FrameRateWindow, F3ShowsTheFramesShownInTheLastSecondAndHidesThemAgain) {
  enum class Step { Off, On, OffAgain } step = Step::Off;
  double since = 0, readOut = -1, measured = 0;
  int shownWhileOff = 0, missingWhileOn = 0, labelFrames = 0, labelWhileOff = 0;
  bool onAfterF3 = false, offAfterF3 = false;
  std::vector<double> shownAt;  // every frame's time, as the test saw it
  RunWindow(OptionsFile(), [&](test::TestEngine& eng, const FrameInfo& f) {
    const std::vector<std::string>& drawn = f.drawer->drawnTexts();
    const double t = f.realTimeS - since;
    shownAt.push_back(f.realTimeS);
    switch (step) {
      case Step::Off:
        shownWhileOff += ReadOut(drawn) >= 0;
        if (t > 1.2) {
          test::TapKey(SDL_SCANCODE_F3);
          step = Step::On;
          since = f.realTimeS;
        }
        return true;
      case Step::On:
        if (t < 1.2) return true;  // a whole second of frames with it on
        onAfterF3 = f.playerOptions->showFrameRate;
        if (readOut >= 0) {
          labelFrames += SceneLabel(drawn);
        } else if (ReadOut(drawn) < 0) {
          ++missingWhileOn;
        } else if (t > 2) {
          readOut = ReadOut(drawn);
          // The frames of the last second, counted here.
          size_t first = shownAt.size() - 1;
          while (first > 0 && shownAt[first - 1] >= f.realTimeS - 1.0) --first;
          measured = double(shownAt.size() - 1 - first) / (f.realTimeS - shownAt[first]);
          // A scene's own label (the showroom has one) shows with the same setting.
          eng.CreateObject("FPSDisplay").AddComponent<FPSDisplay>();
        }
        if (t > 2.8) {
          test::TapKey(SDL_SCANCODE_F3);
          step = Step::OffAgain;
          since = f.realTimeS;
        }
        return true;
      case Step::OffAgain:
        if (t < 0.2) return true;
        offAfterF3 = !f.playerOptions->showFrameRate;
        labelWhileOff += SceneLabel(drawn);
        return t < 1;
    }
    return false;
  });
  EXPECT_EQ(shownWhileOff, 0);
  EXPECT_TRUE(onAfterF3);
  EXPECT_EQ(missingWhileOn, 0);
  ASSERT_GT(measured, 0);
  EXPECT_NEAR(readOut, measured, 2 + 0.05 * measured) << "measured " << measured << " fps";
  EXPECT_GT(labelFrames, 0);
  EXPECT_TRUE(offAfterF3);
  EXPECT_EQ(labelWhileOff, 0);
  EXPECT_NE(ReadFile(OptionsFile()).find("frame_rate = no"), std::string::npos);
}

TEST_F(FrameRateWindow, TheOptionsFilesSettingShowsItAndF3TurnsThatSettingOff) {
  {
    // As the options screen's box leaves it.
    PlayerOptions o;
    o.showFrameRate = true;
    test::TestEngine log;
    ASSERT_TRUE(SaveOptions(OptionsFile().string(), o, log.log()));
  }
  int frames = 0, shown = 0, shownAfterF3 = 0;
  double since = -1;
  RunWindow(OptionsFile(), [&](test::TestEngine&, const FrameInfo& f) {
    const std::vector<std::string>& drawn = f.drawer->drawnTexts();
    if (since < 0) {
      if (f.frame < 3) return true;  // a frame to measure first
      ++frames;
      shown += ReadOut(drawn) > 0;
      if (frames == 30) {
        test::TapKey(SDL_SCANCODE_F3);
        since = f.realTimeS;
      }
      return true;
    }
    if (f.realTimeS - since > 0.2) shownAfterF3 += ReadOut(drawn) >= 0;
    return f.realTimeS - since < 0.8;
  });
  EXPECT_EQ(shown, frames);
  EXPECT_EQ(shownAfterF3, 0);
  EXPECT_NE(ReadFile(OptionsFile()).find("frame_rate = no"), std::string::npos)
      << ReadFile(OptionsFile());
}

}  // namespace
}  // namespace bl::desktop
