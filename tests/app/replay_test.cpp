// Replays: a level run recorded by the program replays to the same result and store, and a
// replay that does not fit this game is refused without harm.
#include "app/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/bus_game_scene.h"
#include "scenes/cargo_game_scene.h"
#include "tests/app/program_run.h"

namespace bl::test {
namespace {

// Takes the last "result: " in the output, up to but not including the newline. If no newline
// follows, the length is larger than what is left and substr returns the rest. Output without a
// result gives an empty string, which callers must check before comparing two runs, since two
// empty lines would be equal.
std::string ResultLine(const std::string& out) {
  const size_t at = out.rfind("result: ");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement, before a
// program started next reads the file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// ------------------------------------------------------------ every level, recorded and replayed

struct Level {
  std::string play;  // FLOW:MODE:LEVEL
};
// GoogleTest finds this by argument-dependent lookup and prints the level's name in failures
// instead of the raw bytes.
void PrintTo(const Level& l, std::ostream* os) { *os << l.play; }

// Lists bus modes 0 to 4, where mode 4 has its own level count, then cargo modes 0 to 3. The rows
// are built from the scenes' constants, so a changed count changes the tests without an edit here.
std::vector<Level> EveryLevel() {
  std::vector<Level> rows;
  for (int mode = 0; mode <= 4; ++mode) {
    const int count = mode == 4 ? scenes::kParkingLevels : scenes::kBusLevelsPerEnvironment;
    for (int level = 0; level < count; ++level)
      rows.push_back({"bus:" + std::to_string(mode) + ":" + std::to_string(level)});
  }
  for (int mode = 0; mode < 4; ++mode)
    for (int level = 0; level < scenes::kCargoLevelsPerEnvironment; ++level)
      rows.push_back({"cargo:" + std::to_string(mode) + ":" + std::to_string(level)});
  return rows;
}

class EveryLevelReplays : public ProgramTest, public ::testing::WithParamInterface<Level> {};

TEST_P(EveryLevelReplays, ToTheSameResultLineAndStore) {
  const std::string play = GetParam().play;
  // Some progress first, so the level reads values it did not write itself.
  ASSERT_EQ(Busline("store set TotalCoins 4321 --store " + Store()).exitCode, 0);
  // The recording starts from a store that already holds 4321 coins, while the replay below is
  // given a new, empty one. The two stores can end up equal only if the replay file brings the
  // starting values along.
  ProgramRun recorded = Busline("--headless --autopilot --play " + play + " --store " + Store() +
                                " --record-replay " + Path("run.blreplay"));
  ASSERT_EQ(recorded.exitCode, 0) << recorded.out;
  const std::string line = ResultLine(recorded.out);
  ASSERT_FALSE(line.empty()) << recorded.out;

  ProgramRun replayed =
      Busline("--headless --replay " + Path("run.blreplay") + " --store " + Path("replayed.db"));
  EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.out;
  EXPECT_EQ(ResultLine(replayed.out), line);

  ProgramRun before = Busline("store list --store " + Store());
  ProgramRun after = Busline("store list --store " + Path("replayed.db"));
  EXPECT_EQ(after.out, before.out);
  // Kilobytes per minute of play, not megabytes.
  std::string error;
  auto replay = app::ReadReplayFile(Path("run.blreplay"), error);
  ASSERT_TRUE(replay) << error;
  // The limit is per minute of game time: a run of 90 seconds is 1.5 minutes and may take just
  // under 96 KiB.
  const double minutes = replay->gameSeconds / 60;
  EXPECT_LT(std::filesystem::file_size(Path("run.blreplay")) / minutes, 64.0 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevelReplays, ::testing::ValuesIn(EveryLevel()),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "bus:0:3" becomes "bus_0_3".
                           std::string n = info.param.play;
                           for (char& c : n)
                             if (c == ':') c = '_';
                           return n;
                         });

// ------------------------------------------------------------ keeping the last and best runs

using Replays = ProgramTest;

TEST_F(Replays, WithoutAFileNamedTheLastAndBestRunsGoBesideTheStore) {
  ProgramRun run = Busline("--headless --autopilot --play bus:1:0 --store " + Store());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The replays folder is a sibling of save.db, and the best file carries flow, mode and level in
  // its name, so each level keeps its own best run.
  const std::string last = Path("replays/last.blreplay");
  const std::string best = Path("replays/best-bus-1-0.blreplay");
  ASSERT_TRUE(std::filesystem::exists(last));
  ASSERT_TRUE(std::filesystem::exists(best));
  ProgramRun again = Busline("--headless --replay " + best);
  EXPECT_EQ(ResultLine(again.out), ResultLine(run.out));
}

TEST(BestRun, CompletedBeatsFailedThenMoreCoinsThenLessTime) {
  // Builds a replay with just the three fields that the ranking is tested on.
  auto run = [](bool complete, int coins, double seconds) {
    app::Replay r;
    r.complete = complete;
    r.coins = coins;
    r.gameSeconds = seconds;
    return r;
  };
  // Each rule is set against the ones below it: 11 coins in 90 seconds beat 10 coins in 10
  // seconds, so time counts only when the coins are equal. Two equal runs are not better than each
  // other, so a tie leaves the best file alone.
  struct Case {
    app::Replay candidate, best;
    bool better;
  } cases[] = {
      {run(true, 10, 90), run(false, 50, 10), true}, {run(false, 50, 10), run(true, 10, 90), false},
      {run(true, 11, 90), run(true, 10, 10), true},  {run(true, 10, 80), run(true, 10, 90), true},
      {run(true, 10, 90), run(true, 10, 90), false}, {run(true, 9, 10), run(true, 10, 90), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::BetterRun(c.candidate, c.best), c.better)
        << c.candidate.coins << "/" << c.candidate.gameSeconds << " against " << c.best.coins << "/"
        << c.best.gameSeconds;
  }
}

TEST(BestRun, OnlyABetterCompletedRunReplacesTheBestFile) {
  // This test has no fixture, so it makes and removes its own folder, named by the process id.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("busline-best-" + std::to_string(::getpid())))
          .string();
  std::filesystem::remove_all(folder);
  app::Replay r;
  r.gameVersion = app::GameVersion();
  r.play = {"bus", 0, 2};
  r.complete = true;
  r.coins = 100;
  r.gameSeconds = 60;
  // KeepRun returns text, and an empty one is taken as success.
  EXPECT_TRUE(app::KeepRun(folder, r).empty());
  const std::string best = folder + "/" + app::BestReplayName(r.play);
  // Reads the file again on each call, so the checks see what is on disk. An unreadable file gives
  // -1, which can't be mistaken for one of the coin counts used here.
  auto coinsOfBest = [&] {
    std::string error;
    auto b = app::ReadReplayFile(best, error);
    return b ? b->coins : -1;
  };
  EXPECT_EQ(coinsOfBest(), 100);
  r.coins = 90;  // worse
  app::KeepRun(folder, r);
  EXPECT_EQ(coinsOfBest(), 100);
  r.coins = 200;
  r.complete = false;  // more coins, but failed
  app::KeepRun(folder, r);
  EXPECT_EQ(coinsOfBest(), 100);
  r.complete = true;
  app::KeepRun(folder, r);
  EXPECT_EQ(coinsOfBest(), 200);
  std::string error;
  // The final run was also the best, so by now both files hold 200 coins.
  auto last = app::ReadReplayFile(folder + "/last.blreplay", error);
  ASSERT_TRUE(last) << error;
  EXPECT_EQ(last->coins, 200);
  std::filesystem::remove_all(folder);
}

// ------------------------------------------------------------ the file

app::Replay SampleReplay() {
  // The sample gives the fields distinctive values, so that a swapped or dropped one shows up
  // after decoding.
  app::Replay r;
  r.gameVersion = app::GameVersion();
  r.dataHash = 0x1234567890abcdefull;
  r.play = {"cargo", 2, 4};
  r.bus = 3;
  r.skin = 1;
  r.complete = true;
  r.coins = 777;
  r.gameSeconds = 81.25;
  r.resultLine = "result: complete flow=cargo mode=2 level=4";
  r.ints = {{"TotalCoins", 5000}, {"SelectedBus", 3}};
  // Floats are held as bit patterns: 0x3f400000 is 0.75, and 0x80000000 is negative zero, which
  // equals plain zero when compared as a float but not as bits.
  r.floatBits = {{"Volume", 0x3f400000u}, {"NegZero", 0x80000000u}};
  r.missingFloats = {"MusicVolume"};
  for (int i = 0; i < 300; ++i) {
    app::ReplayFrame f;
    // The frame time changes at frame 100, so a single step length for the whole run would not
    // reproduce it.
    f.dt = i < 100 ? 1.0 / 60 : 1.0 / 144;
    // The autopilot drives, then the keyboard, then nothing.
    if (i < 150) {
      // Steering runs from -0.5 to 0.5 in steps of 0.1, and reverse is on from frame 101 to 149,
      // so the values keep changing between frames.
      VehicleControls c;
      c.throttle = i % 7 == 0 ? 0.5f : 1.0f;
      c.steering = static_cast<float>(i % 11) / 10.0f - 0.5f;
      c.reverse = i > 100;
      f.override = c;
    } else if (i < 260) {
      f.deviceActive = true;
      f.device.brake = i > 250 ? 1.0f : 0.0f;
      f.device.steering = i % 3 == 0 ? -1.0f : 0.0f;
    }
    // Frames 121 to 159 straddle the switch at 150, so the flag is seen both with an override and
    // with device input.
    f.hurry = i > 120 && i < 160;
    if (i == 5) f.events.push_back({app::ReplayEvent::Kind::PressByName, "CargoConfirm"});
    if (i == 9) {
      // Three events share one frame, so their order within the frame has to survive as well.
      f.events.push_back({app::ReplayEvent::Kind::PointerDown, "", 1, 100.5f, 200.25f});
      f.events.push_back({app::ReplayEvent::Kind::PointerMove, "", 1, 110, 200});
      f.events.push_back({app::ReplayEvent::Kind::PointerUp, "", 1, 120, 201});
    }
    r.frames.push_back(f);
  }
  for (int i = 0; i < 50; ++i)
    r.path.push_back({0.1f * static_cast<float>(i),
                      {float(i), 0.5f, -2.0f * float(i)},
                      Quat::AngleAxis(float(i), Vec3::Up())});
  return r;
}

TEST(ReplayFile, EncodesAndDecodesEveryField) {
  const app::Replay r = SampleReplay();
  std::string error;
  auto back = app::DecodeReplay(app::EncodeReplay(r), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->gameVersion, r.gameVersion);
  EXPECT_EQ(back->dataHash, r.dataHash);
  EXPECT_EQ(back->play.flow, "cargo");
  EXPECT_EQ(back->play.mode, 2);
  EXPECT_EQ(back->play.level, 4);
  EXPECT_EQ(back->bus, 3);
  EXPECT_EQ(back->skin, 1);
  EXPECT_TRUE(back->complete);
  EXPECT_EQ(back->coins, 777);
  // 81.25 has an exact binary form, and the time should come back bit for bit, so no tolerance is
  // used.
  EXPECT_EQ(back->gameSeconds, 81.25);
  EXPECT_EQ(back->resultLine, r.resultLine);
  EXPECT_EQ(back->ints, r.ints);
  EXPECT_EQ(back->floatBits, r.floatBits);
  EXPECT_EQ(back->missingFloats, r.missingFloats);
  // A wrong count ends the test here, before the loop could index past the end of the shorter
  // list.
  ASSERT_EQ(back->frames.size(), r.frames.size());
  for (size_t i = 0; i < r.frames.size(); ++i)
    EXPECT_EQ(back->frames[i], r.frames[i]) << "frame " << i;
}

TEST(ReplayFile, EveryTruncationAndEveryFlippedByteIsRefused) {
  const std::string bytes = app::EncodeReplay(SampleReplay());
  std::string error;
  // The step grows with the length: up to 16 bytes every prefix is tried, then 18, 20 and so on,
  // and near 1600 the step is 101. The start is covered closely without decoding thousands of long
  // prefixes.
  for (size_t len = 0; len < bytes.size(); len += 1 + len / 16) {
    EXPECT_FALSE(app::DecodeReplay(std::string_view(bytes).substr(0, len), error)) << len;
    EXPECT_FALSE(error.empty());
  }
  // The seed is fixed, so a failing round number names the same damage on the next run.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string bad = bytes;
    // The mask is between 1 and 255 and never 0, so the chosen byte is sure to change.
    bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
    EXPECT_FALSE(app::DecodeReplay(bad, error)) << i;
  }
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 3999, so empty input can come up too.
    std::string noise(rng() % 4000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    EXPECT_FALSE(app::DecodeReplay(noise, error));
  }
}

TEST_F(Replays, OneThatDoesNotFitThisGameExitsWithFiveAndSaysWhy) {
  ASSERT_EQ(Busline("--headless --autopilot --play bus:0:0 --store " + Store() +
                    " --record-replay " + Path("good.blreplay"))
                .exitCode,
            0);
  std::string error;
  auto good = app::ReadReplayFile(Path("good.blreplay"), error);
  ASSERT_TRUE(good) << error;

  // The altered copies are encoded afresh, so they are well-formed files and are refused for the
  // one field that differs, not as damaged.
  app::Replay otherVersion = *good;
  otherVersion.gameVersion = "0.0.0-elsewhere";
  WriteFile(Path("version.blreplay"), app::EncodeReplay(otherVersion));
  app::Replay otherData = *good;
  // Flipping one bit guarantees a hash other than the real one, whatever that is.
  otherData.dataHash ^= 1;
  WriteFile(Path("data.blreplay"), app::EncodeReplay(otherData));
  const std::string bytes = ReadFile(Path("good.blreplay"));
  // The first half still starts like a replay, so it is reported as truncated, while noise and an
  // empty file are not recognised at all.
  WriteFile(Path("short.blreplay"), bytes.substr(0, bytes.size() / 2));
  std::string noise(5000, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = static_cast<char>(rng());
  WriteFile(Path("noise.blreplay"), noise);
  WriteFile(Path("empty.blreplay"), "");

  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"version.blreplay", "was recorded by version 0.0.0-elsewhere"},
      {"data.blreplay", "was recorded on other game data"},
      {"short.blreplay", "truncated or damaged"},
      {"noise.blreplay", "not a busline replay"},
      {"empty.blreplay", "not a busline replay"},
      {"missing.blreplay", "cannot open the replay"},
  };
  for (const Case& c : cases) {
    ProgramRun r = Busline("--headless --replay " + Path(c.file));
    EXPECT_EQ(r.exitCode, 5) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("replay refused: ")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << "\n" << r.out;
    // A refusal has to come before any play, so no result line may appear.
    EXPECT_EQ(r.out.find("result:"), std::string::npos) << r.out;
  }
}

// ------------------------------------------------------------ the ghost

TEST_F(Replays, TheGhostDrivesTheBestRunAndChangesNothing) {
  // This run serves two ends: it leaves the best replay that the ghost follows later, and its
  // result is the yardstick for the run with the ghost.
  ProgramRun first = Busline("--headless --autopilot --play bus:1:2 --store " + Store());
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_EQ(first.out.find("ghost:"), std::string::npos) << "no ghost unless asked for";
  std::string error;
  auto best = app::ReadReplayFile(Path("replays/best-bus-1-2.blreplay"), error);
  ASSERT_TRUE(best) << error;
  // Five poses a second, from the set-up to the result.
  EXPECT_NEAR(best->path.size(), best->gameSeconds / scenes::kGhostSampleSeconds, 100);
  // Fewer than two poses ends the test here, because front and back on an empty path would be
  // undefined. The distance below then shows that the path really travels.
  ASSERT_GE(best->path.size(), 2u);
  EXPECT_GT((best->path.back().position - best->path.front().position).Magnitude(), 50.0f);

  ProgramRun withGhost =
      Busline("--headless --autopilot --ghost --play bus:1:2 --store " + Store());
  EXPECT_EQ(withGhost.exitCode, 0) << withGhost.out;
  EXPECT_NE(withGhost.out.find("ghost: driving the best run of bus 1 2"), std::string::npos)
      << withGhost.out;
  // It never touches anything: the run plays out exactly as without it (coins add up).
  const std::string a = ResultLine(first.out), b = ResultLine(withGhost.out);
  // The second run uses the same store, so its coin total differs. Both lines are cut at
  // "chances=", which leaves the fields after the coins, the game time among them, to be compared.
  EXPECT_EQ(a.substr(a.find("chances=")), b.substr(b.find("chances=")));
  // The store key does what the flag does.
  ASSERT_EQ(Busline("store set GhostRun 1 --store " + Store()).exitCode, 0);
  ProgramRun bySetting = Busline("--headless --autopilot --play bus:1:2 --store " + Store());
  EXPECT_NE(bySetting.out.find("ghost: driving"), std::string::npos) << bySetting.out;
}

// ------------------------------------------------------------ hurried cut-scenes

class HurriedCutScenes : public ProgramTest, public ::testing::WithParamInterface<Level> {};

TEST_P(HurriedCutScenes, ShowFewerFramesAndEndExactlyAsAtOneTimesSpeed) {
  // Each run has its own store, so both start from nothing and the listings can be compared whole.
  const std::string play = GetParam().play;
  ProgramRun normal =
      Busline("--headless --autopilot --play " + play + " --store " + Path("normal.db"));
  ProgramRun hurried =
      Busline("--headless --autopilot --hurry --play " + play + " --store " + Path("hurried.db"));
  ASSERT_EQ(normal.exitCode, 0) << normal.out;
  EXPECT_EQ(hurried.exitCode, 0) << hurried.out;
  EXPECT_EQ(ResultLine(hurried.out), ResultLine(normal.out));
  EXPECT_EQ(Busline("store list --store " + Path("hurried.db")).out,
            Busline("store list --store " + Path("normal.db")).out);
  unsigned long simulated = 0, presented = 0;
  // The program reports its own frame counts. More than 300 frames must have gone unshown: with
  // 5000 simulated, 4600 presented passes and 4700 does not.
  const size_t at = hurried.out.find("hurry: ");
  ASSERT_NE(at, std::string::npos) << hurried.out;
  // sscanf returns how many numbers it read, so 2 means the line had the expected form and both
  // counts are set.
  ASSERT_EQ(std::sscanf(hurried.out.c_str() + at, "hurry: %lu frames simulated, %lu presented",
                        &simulated, &presented),
            2);
  // Each stop's cut-scene lasts seconds: at four frames a picture they take a quarter of them.
  EXPECT_LT(presented + 300, simulated) << hurried.out.substr(at, 80);
}

// A pick-up and drop-off level, and one with a checkpost.
INSTANTIATE_TEST_SUITE_P(Levels, HurriedCutScenes,
                         ::testing::Values(Level{"bus:1:1"}, Level{"bus:2:3"}),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           // Colons are not allowed in test names, so "bus:2:3" runs as "bus_2_3".
                           std::string n = info.param.play;
                           for (char& c : n)
                             if (c == ':') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace bl::test
