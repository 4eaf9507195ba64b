// F1 in a level, in the window: the controls card shows as help and the level stops as its
// pause button stops it; putting the card away leaves the level paused, for the player to
// resume from the pause panel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/desktop_app.h"
#include "desktop/ui_draw.h"
#include "levels/game_managar.h"
#include "scenes/game_scenes.h"
#include "scenes/scene_names.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/desktop/sdl_keys.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

// Runs the real window loop over a day bus level and steers it from the onDrawn callback, a small
// state machine that taps F1, then Return, then quits. Each step waits for some real time to pass
// since the one before, so the window has frames in which to act on the key. The callback only
// notes what it sees in local flags; they are checked after the loop has returned.
TEST(HelpWindow, F1ShowsTheControlsCardAndPausesTheLevelWhichStaysPausedAfterIt) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  Engine& e = eng.runtime();
  e.store().SetInt(keys::Mode, keys::kBusModeDay);
  e.store().SetInt(keys::MyLevel, 0);
  scene_flow::LoadLevelScenes(e, *scene_flow::BusEnvironmentScene(keys::kBusModeDay),
                              scenes_names::BusGameScene);

  // An active pause panel stands for a paused level. With no manager or no panel yet, the answer
  // is false rather than a null access.
  auto paused = [] {
    Game_Managar* gm = Game_Managar::Instance.get();
    return gm && gm->LevelPausePenal && gm->LevelPausePenal->activeSelf();
  };
  enum class Step { Driving, Help, Away, Done } step = Step::Driving;
  double since = 0;
  // Each flag starts at the value that fails its check below, so a step that never ran cannot pass
  // for a good result.
  bool pausedBefore = true, cardWithHelp = false, pausedWithHelp = false;
  bool cardAfter = true, pausedAfter = false;
  DesktopOptions opt;
  opt.width = 960;
  opt.height = 540;
  // A limit for a stuck run: the three waits take little more than 2 + 1 + 1 = 4 seconds.
  opt.quitAfterS = 60;
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    const double t = f.realTimeS - since;
    switch (step) {
      case Step::Driving:
        if (t > 2) {
          // Read before the tap, so a level already paused cannot be mistaken for one paused by
          // F1.
          pausedBefore = paused();
          test::TapKey(SDL_SCANCODE_F1);
          step = Step::Help;
          since = f.realTimeS;
        }
        break;
      case Step::Help:
        if (t > 1) {
          cardWithHelp = f.drawer->controlsCardShown();
          pausedWithHelp = paused();
          test::TapKey(SDL_SCANCODE_RETURN);  // any key puts the card away
          step = Step::Away;
          since = f.realTimeS;
        }
        break;
      case Step::Away:
        if (t > 1) {
          cardAfter = f.drawer->controlsCardShown();
          pausedAfter = paused();
          step = Step::Done;
          rt.os().Quit();
        }
        break;
      case Step::Done:
        break;
    }
    return {};
  };
  ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
  // Comes before the flags are judged, since a loop that ended early leaves them at their starting
  // values.
  ASSERT_EQ(step, Step::Done);
  EXPECT_FALSE(pausedBefore) << "the level was not running";
  EXPECT_TRUE(cardWithHelp);
  EXPECT_TRUE(pausedWithHelp) << "the level ran on under the help";
  EXPECT_FALSE(cardAfter);
  EXPECT_TRUE(pausedAfter);
}

}  // namespace
}  // namespace bl::desktop
