// The first loading screen and the advert start-up scene before it.
#include "shell/main_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/advert_startup.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Matches the whole scene name against the scenes loaded at this moment; a load that is only
// requested does not count.
bool Loaded(test::TestEngine& eng, const std::string& name) {
  const auto names = eng.scenes().loadedSceneNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Sets a build order of four scenes but registers only the last two, as simple markers. Each test
// registers "Loading" or "AdvertStartup" itself, with the loader it wants to watch.
class SceneFlowTest : public ::testing::Test {
 protected:
  SceneFlowTest() {
    eng.runtime().SetBuildOrder({"AdvertStartup", "Loading", "AfterLoading", "Later"});
    for (const char* name : {"AfterLoading", "Later"})
      eng.RegisterScene(name, [](Scene& s) { s.CreateObject("Marker"); });
  }
  test::TestEngine eng;
};

// A time scale to run the loading screen under, with the name its test case gets.
struct LoadingCase {
  const char* name;
  float timeScale;
};

class MainLoadingTest : public SceneFlowTest, public ::testing::WithParamInterface<LoadingCase> {};

// Steps frame by frame until a load is requested and compares clock readings, so the wait is
// judged in scaled time. At 60 frames a second, six scaled seconds take about 360 frames at normal
// speed, 720 at half speed and 180 at double speed, all well within the limit of 2000.
TEST_P(MainLoadingTest, LoadsBuildPositionTwoSixScaledSecondsAfterSetUpAndNotAFrameEarlier) {
  eng.time().SetTimeScale(GetParam().timeScale);
  eng.BuildScene("Loading",
                 [](Scene& s) { s.CreateObject("Loader").AddComponent<Main_Loading>(); });
  // The scene has already been built and set up by now, so this reading is the moment the wait
  // begins.
  const double setUpAt = eng.time().time();
  double requestedAt = -1;
  for (int frame = 0; frame < 2000 && requestedAt < 0; ++frame) {
    eng.RunFrame();
    if (eng.scenes().loadPending()) requestedAt = eng.time().time();
  }
  ASSERT_GE(requestedAt, 0) << "never loaded";
  const double frame = eng.time().deltaTime();
  // The small allowance absorbs rounding from adding up many frame times. Together the two bounds
  // accept only the first frame at or past six seconds.
  EXPECT_GE(requestedAt - setUpAt, 6.0 - 1e-6);
  EXPECT_LT(requestedAt - setUpAt, 6.0 - 1e-6 + frame) << "one frame late";
  // The request and the swap are separate steps: the old scene is still loaded in the frame of the
  // request and is replaced in the next.
  EXPECT_TRUE(Loaded(eng, "Loading"));
  eng.RunFrame();
  EXPECT_TRUE(Loaded(eng, "AfterLoading"));
  EXPECT_FALSE(Loaded(eng, "Loading"));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, MainLoadingTest,
                         ::testing::Values(LoadingCase{"NormalSpeed", 1},
                                           LoadingCase{"HalfSpeed", 0.5f},
                                           LoadingCase{"DoubleSpeed", 2}),
                         [](const ::testing::TestParamInfo<LoadingCase>& info) {
                           return std::string(info.param.name);
                         });

// RunSeconds counts real frames whatever the time scale, so 1800 frames pass here, far more than
// the wait needs at normal speed, while scaled time stands still.
TEST_F(SceneFlowTest, AStoppedClockHoldsTheFirstLoadingScreen) {
  eng.BuildScene("Loading",
                 [](Scene& s) { s.CreateObject("Loader").AddComponent<Main_Loading>(); });
  eng.time().SetTimeScale(0);
  eng.RunSeconds(30);
  EXPECT_TRUE(Loaded(eng, "Loading"));
  EXPECT_FALSE(eng.scenes().loadPending());
}

TEST_F(SceneFlowTest, TheAdvertStartUpLoadsTheSceneAfterItsOwnOnceItsStartUpIsDone) {
  // Registered without a loading component, so the chain ends here and the five extra frames at
  // the end can show that nothing further is loaded.
  eng.RegisterScene("Loading", [](Scene& s) { s.CreateObject("Loader"); });
  eng.BuildScene("AdvertStartup",
                 [](Scene& s) { s.CreateObject("Adverts").AddComponent<rt::AdvertStartup>(); });
  eng.RunFrame();  // its start
  EXPECT_FALSE(eng.scenes().loadPending());
  eng.RunFrame();  // start-up complete: the load is requested
  EXPECT_TRUE(eng.scenes().loadPending());
  eng.RunFrame();
  EXPECT_TRUE(Loaded(eng, "Loading"));
  EXPECT_FALSE(Loaded(eng, "AdvertStartup"));
  eng.RunFrames(5);
  EXPECT_EQ(eng.scenes().loadedSceneNames(), std::vector<std::string>{"Loading"});
}

// "Elsewhere" is missing from the build order, so there is no position to count on from. The
// component must say so in the log and leave the current scene loaded.
TEST_F(SceneFlowTest, AnAdvertStartUpOutsideTheBuildLogsAndLoadsNothing) {
  eng.BuildScene("Elsewhere",
                 [](Scene& s) { s.CreateObject("Adverts").AddComponent<rt::AdvertStartup>(); });
  eng.RunFrames(3);
  EXPECT_FALSE(eng.scenes().loadPending());
  EXPECT_TRUE(Loaded(eng, "Elsewhere"));
  EXPECT_TRUE(eng.LogHas("\"Elsewhere\" is not in the build"));
}

}  // namespace
}  // namespace bl
