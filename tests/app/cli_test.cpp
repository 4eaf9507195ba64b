/*
 * Checks the command-line parser by feeding it argument lists and inspecting the variant it
 * returns: parsed arguments on success, a message on failure. Accepted forms are checked field by
 * field, while rejected ones need only contain a telling fragment of text, so messages can be
 * reworded around it. The last test compares the parser's own source with the help text.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace bl::app {
namespace {

// Puts a program name in front, as argv has one at index 0, so the tests list only the real
// arguments. The vector is taken by value so it can be modified here.
std::variant<ParsedArgs, std::string> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "busline");
  return ParseArgs(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, HeadlessTakesEveryOptionOfItsForm) {
  auto r = Parse({"--headless", "--store", "/tmp/s.db", "--fps", "30", "--seconds", "90.5",
                  "--autopilot", "--play", "cargo:3:4"});
  // Stops the test before std::get could throw on the wrong alternative. The streamed message is
  // evaluated only on failure, when the variant does hold the string.
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(r)) << std::get<std::string>(r);
  const auto& a = std::get<ParsedArgs>(r);
  EXPECT_EQ(a.mode, ParsedArgs::Mode::Headless);
  EXPECT_EQ(a.headless.storePath, "/tmp/s.db");
  EXPECT_EQ(a.headless.fps, 30);
  EXPECT_DOUBLE_EQ(a.headless.seconds, 90.5);
  EXPECT_TRUE(a.headless.autopilot);
  // Must be an ASSERT, since the lines below dereference play.
  ASSERT_TRUE(a.headless.play);
  EXPECT_EQ(a.headless.play->flow, "cargo");
  EXPECT_EQ(a.headless.play->mode, 3);
  EXPECT_EQ(a.headless.play->level, 4);
}

TEST(CommandLine, HeadlessDefaultsToSixtyFramesAndTwentyMinutes) {
  // If parsing fails, std::get throws and the test fails without a separate check.
  auto a = std::get<ParsedArgs>(Parse({"--headless"}));
  EXPECT_EQ(a.headless.fps, 60);
  EXPECT_DOUBLE_EQ(a.headless.seconds, 1200);
  EXPECT_FALSE(a.headless.autopilot);
  EXPECT_FALSE(a.headless.play);
}

TEST(CommandLine, StoreCommandsParse) {
  auto list = std::get<ParsedArgs>(Parse({"store", "list", "--store", "f.db"}));
  EXPECT_EQ(list.mode, ParsedArgs::Mode::Store);
  EXPECT_EQ(list.store.kind, StoreCommand::Kind::List);
  EXPECT_EQ(list.store.storePath, "f.db");
  auto set = std::get<ParsedArgs>(Parse({"store", "set", "SoundVolume", "0.5", "--float"}));
  EXPECT_EQ(set.store.kind, StoreCommand::Kind::Set);
  EXPECT_EQ(set.store.key, "SoundVolume");
  EXPECT_TRUE(set.store.isFloat);
  auto get = std::get<ParsedArgs>(Parse({"store", "get", "TotalCoins"}));
  EXPECT_EQ(get.store.kind, StoreCommand::Kind::Get);
  EXPECT_EQ(get.store.key, "TotalCoins");
}

// `store set --float` takes every finite float, denormals as given, and nothing beyond.
TEST(CommandLine, StoreSetFloatTakesTheFloatRangeAndRejectsWhatLiesBeyond) {
  struct Row {
    const char* text;
    bool ok;
    float value;           // when ok
    const char* mentions;  // when not
  };
  // The rows sit on both sides of each limit. 3.4028234e38 rounds to the largest float, while
  // 3.4028236e38 lies past the rounding midpoint at about 3.40282357e38 and is refused. 1e308
  // still fits a double and 1e400 does not, yet both must give the range message. At the small end
  // 1e-38 is already denormal and 1.4e-45 rounds to the smallest denormal, but 1e-50 would round
  // to zero.
  const Row rows[] = {
      {"0.5", true, 0.5f, ""},
      {"-0", true, -0.0f, ""},
      {"3.4028234e38", true, std::numeric_limits<float>::max(), ""},
      {"-3.4028234e38", true, -std::numeric_limits<float>::max(), ""},
      {"1.1754944e-38", true, std::numeric_limits<float>::min(), ""},
      {"1e-38", true, 1e-38f, ""},
      {"1.4e-45", true, std::numeric_limits<float>::denorm_min(), ""},
      {"3.4028236e38", false, 0, "beyond the range"},
      {"1e39", false, 0, "beyond the range"},
      {"-1e39", false, 0, "beyond the range"},
      {"1e308", false, 0, "beyond the range"},
      {"1e400", false, 0, "beyond the range"},
      {"1e-50", false, 0, "too small"},
      {"inf", false, 0, "finite"},
      {"nan", false, 0, "finite"},
      {" 1", false, 0, "not a number"},
      {"1x", false, 0, "not a number"},
      {"", false, 0, "not a number"},
  };
  for (const Row& row : rows) {
    auto r = Parse({"store", "set", "SoundVolume", row.text, "--float"});
    if (row.ok) {
      ASSERT_TRUE(std::holds_alternative<ParsedArgs>(r))
          << row.text << ": " << std::get<std::string>(r);
      const float got = std::get<ParsedArgs>(r).store.floatValue;
      // Compares bit patterns because == treats -0.0f and 0.0f as equal, which would hide a lost
      // sign.
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(row.value)) << row.text;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << row.text;
      EXPECT_NE(std::get<std::string>(r).find(row.mentions), std::string::npos)
          << row.text << ": " << std::get<std::string>(r);
    }
  }
}

// One rejected command line and the fragment its error message must contain.
struct BadArgs {
  std::vector<const char*> args;
  const char* mentions;
};

// Value-parameterised, so each BadArgs row runs and reports as a test of its own.
class CommandLineRejects : public ::testing::TestWithParam<BadArgs> {};

TEST_P(CommandLineRejects, WithAMessageNamingTheProblem) {
  auto r = Parse(GetParam().args);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_NE(std::get<std::string>(r).find(GetParam().mentions), std::string::npos)
      << std::get<std::string>(r);
}

// Several rows use the first value past a limit. Bus mode 0 has levels 0 to 6, so 7 fails; bus
// mode 4 and cargo mode 0 stop at 4, so 5 fails. Likewise bus modes end at 4 and cargo modes at 3.
// 99999999999 exceeds the 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRejects,
    ::testing::Values(BadArgs{{"--headless", "--fps", "0"}, "--fps"},
                      BadArgs{{"--headless", "--fps", "x"}, "--fps"},
                      BadArgs{{"--headless", "--seconds", "-1"}, "--seconds"},
                      BadArgs{{"--headless", "--play", "boat:0:0"}, "FLOW"},
                      BadArgs{{"--headless", "--play", "bus:5:0"}, "MODE"},
                      BadArgs{{"--headless", "--play", "cargo:4:0"}, "MODE"},
                      BadArgs{{"--headless", "--play", "bus:0"}, "FLOW:MODE:LEVEL"},
                      BadArgs{{"--headless", "--play", "bus:0:-1"}, "LEVEL"},
                      BadArgs{{"--headless", "--play", "bus:0:7"}, "from 0 to 6 for bus mode 0"},
                      BadArgs{{"--headless", "--play", "bus:4:5"}, "from 0 to 4 for bus mode 4"},
                      BadArgs{{"--headless", "--play", "cargo:0:5"},
                              "from 0 to 4 for cargo mode 0"},
                      BadArgs{{"--headless", "--store"}, "--store"},
                      BadArgs{{"--bogus"}, "--bogus"}, BadArgs{{"--fps", "30"}, "--headless"},
                      BadArgs{{"--headless", "--screenshot", "x.png"}, "window"},
                      BadArgs{{"store"}, "list, get or set"},
                      BadArgs{{"store", "set", "K", "1.5"}, "--float"},
                      BadArgs{{"store", "set", "K", "99999999999"}, "32-bit"},
                      BadArgs{{"store", "get"}, "KEY"}, BadArgs{{"store", "drop", "K"}, "drop"}));

}  // namespace
}  // namespace bl::app

namespace bl::app {
namespace {

TEST(CommandLine, VersionAndHelpNeedNothingElse) {
  EXPECT_EQ(std::get<ParsedArgs>(Parse({"--version"})).mode, ParsedArgs::Mode::Version);
  EXPECT_EQ(std::get<ParsedArgs>(Parse({"--help"})).mode, ParsedArgs::Mode::Help);
  // rfind with position 0 can match only at the start, so this is a prefix test; the size check
  // then requires something after the prefix.
  EXPECT_EQ(VersionText().rfind("busline ", 0), 0u);
  EXPECT_GT(VersionText().size(), std::string("busline ").size());
}

// Every option the parser knows (read from its source) has its own line in --help.
TEST(CommandLine, HelpGivesEveryOptionALine) {
  // Read while the test runs, so the source tree must be present at BL_SOURCE_DIR.
  std::ifstream in(std::string(BL_SOURCE_DIR) + "/app/cli.cpp");
  ASSERT_TRUE(in);
  std::stringstream src;
  src << in.rdbuf();
  const std::string code = src.str();
  // Help lines start with two spaces and the option's names ("  --help, -h   ...").
  std::vector<std::vector<std::string>> lines;
  std::stringstream help(HelpText());
  for (std::string l; std::getline(help, l);) {
    if (l.rfind("  -", 0) != 0) continue;
    std::vector<std::string> names;
    std::stringstream words(l);
    // Collects the leading words that begin with a dash and drops trailing commas: "--help, -h"
    // gives two names, and the first word of the description ends the loop.
    for (std::string w; words >> w && w[0] == '-';) {
      if (w.back() == ',') w.pop_back();
      names.push_back(w);
    }
    lines.push_back(names);
  }
  int found = 0;
  // Relies on the parser comparing options in exactly this form; an option matched in another way
  // would not be checked.
  const std::string marker = "a == \"";
  for (size_t at = code.find(marker); at != std::string::npos; at = code.find(marker, at + 1)) {
    const size_t begin = at + marker.size(), close = code.find('"', begin);
    const std::string name = code.substr(begin, close - begin);
    // Skips compared words that are not options.
    if (name.empty() || name[0] != '-') continue;
    ++found;
    bool listed = false;
    for (const auto& names : lines)
      listed |= std::find(names.begin(), names.end(), name) != names.end();
    EXPECT_TRUE(listed) << name << " has no line in --help";
  }
  // Guards against an empty pass: if the marker stopped matching the source, the loop would check
  // nothing and still succeed.
  EXPECT_GE(found, 10);
}

}  // namespace
}  // namespace bl::app
