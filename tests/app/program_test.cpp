// The busline program as a user runs it: exit codes, the result line, and the store tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/app/program_run.h"

namespace {

using bl::test::Busline;
using bl::test::ProgramRun;
using Program = bl::test::ProgramTest;

TEST_F(Program, TheAutopilotFinishesTheFirstLevelAndThePlayerReportsIt) {
  ProgramRun r = Busline("--headless --autopilot --play bus:0:0 --store " + Store());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Engine log lines come out verbatim, then the result once the reward has been paid.
  EXPECT_NE(r.out.find("Mode:0\n"), std::string::npos) << r.out;
  // The match stops at "game_seconds=", so the coins and chances are pinned while the time taken
  // is left open.
  EXPECT_NE(
      r.out.find("result: complete flow=bus mode=0 level=0 coins=319 chances=10 game_seconds="),
      std::string::npos)
      << r.out;
  // A second process reads the store, which proves the reward reached the disk. The store began
  // empty, so the total equals the 319 coins of this one run.
  ProgramRun list = Busline("store list --store " + Store());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("TotalCoins int 319\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("UnlockNight int 1\n"), std::string::npos) << list.out;
}

TEST_F(Program, GameTimeRunningOutFirstExitsWithThree) {
  // Without the autopilot nobody drives, so the level can't be completed within the five seconds.
  ProgramRun r = Busline("--headless --play bus:0:0 --seconds 5 --store " + Store());
  EXPECT_EQ(r.exitCode, 3) << r.out;
}

TEST_F(Program, ABadArgumentExitsWithTwoAndSaysWhy) {
  ProgramRun r = Busline("--headless --play bus:9:0");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("MODE"), std::string::npos) << r.out;
}

TEST_F(Program, ALevelPastTheLastIsABadArgumentNamingTheValidRange) {
  // Each case is the first number past the end: bus mode 0 has levels 0 to 6, so 7 is refused, and
  // cargo mode 0 has 0 to 4, so 5 is.
  const struct {
    const char* play;
    const char* line;
  } cases[] = {
      {"bus:0:7", "busline: --play: LEVEL must be a number from 0 to 6 for bus mode 0\n"},
      {"cargo:0:5", "busline: --play: LEVEL must be a number from 0 to 4 for cargo mode 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.play);
    ProgramRun r =
        Busline(std::string("--headless --seconds 30 --play ") + c.play + " --store " + Store());
    EXPECT_EQ(r.exitCode, 2) << r.out;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;  // the first line names the range
  }
}

TEST_F(Program, TheStoreToolSetsGetsAndListsSortedByKey) {
  // Zeta is stored before Alpha, so the listing below can't pass by keeping insertion order. The
  // value 0.25 is exact in binary and prints back unchanged.
  EXPECT_EQ(Busline("store set Zeta 5 --store " + Store()).exitCode, 0);
  EXPECT_EQ(Busline("store set Alpha 0.25 --float --store " + Store()).exitCode, 0);
  ProgramRun get = Busline("store get Zeta --store " + Store());
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "Zeta int 5\n");
  ProgramRun list = Busline("store list --store " + Store());
  EXPECT_EQ(list.out, "Alpha float 0.25\nZeta int 5\n");
  EXPECT_NE(Busline("store get Missing --store " + Store()).exitCode, 0);
}

TEST_F(Program, WithoutADisplayItSaysSoAndPlaysTheFirstLevelHeadless) {
  // With a display present the program would not take the headless path, so the test has nothing
  // to check there.
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "a display is present";
  ProgramRun r = Busline("");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("no display found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: complete flow=bus mode=0 level=0 coins=319"), std::string::npos)
      << r.out;
}

}  // namespace
