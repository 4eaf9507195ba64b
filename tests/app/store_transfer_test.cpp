// Carrying progress: `store export` and `store import` through the program, as a player uses them.
#include "app/store_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/program_run.h"

namespace bl::test {
namespace {

// A file that can't be opened reads as an empty string, so check that the program succeeded before
// comparing contents.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next command runs.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts the copies an import leaves of the store it replaced, known by their name; the comparison
// adds 1 for a match and 0 otherwise.
int BackupsOf(const std::filesystem::path& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().find(".before-import-") != std::string::npos;
  return n;
}

using StoreTransfer = ProgramTest;

TEST_F(StoreTransfer, ExportImportOnAFreshStoreAndExportAgainGiveTheSameFile) {
  // Real progress: the menus' own keys, a bus level and a cargo mission, and both volumes.
  ASSERT_EQ(Busline("--headless --seconds 12 --store " + Store()).exitCode, 3);
  ASSERT_EQ(Busline("--headless --autopilot --play bus:0:0 --store " + Store()).exitCode, 0);
  ASSERT_EQ(Busline("--headless --autopilot --play cargo:1:0 --store " + Store()).exitCode, 0);
  ASSERT_EQ(Busline("store set SoundVolume 0.3 --float --store " + Store()).exitCode, 0);
  // Negative zero equals zero as a number, so it comes through unchanged only if the sign bit is
  // carried too.
  ASSERT_EQ(Busline("store set MusicVolume -0 --float --store " + Store()).exitCode, 0);

  ProgramRun out = Busline("store export " + Path("a.json") + " --store " + Store());
  ASSERT_EQ(out.exitCode, 0) << out.out;
  const std::string fresh = Path("fresh.db");
  // No store exists at this path yet, so what it holds afterwards came from the exported file.
  ProgramRun in = Busline("store import " + Path("a.json") + " --store " + fresh);
  ASSERT_EQ(in.exitCode, 0) << in.out;
  ASSERT_EQ(Busline("store export " + Path("b.json") + " --store " + fresh).exitCode, 0);
  // Compared byte for byte. Equal files alone would miss a key that export leaves out both times;
  // comparing the two stores' listings catches that.
  EXPECT_EQ(ReadFile(Path("b.json")), ReadFile(Path("a.json")));
  EXPECT_EQ(Busline("store list --store " + fresh).out,
            Busline("store list --store " + Store()).out);
  // Rules out two files that agree only because neither holds any progress.
  EXPECT_NE(ReadFile(Path("a.json")).find("\"TotalCoins\""), std::string::npos);
}

TEST_F(StoreTransfer, ImportReplacesTheStoreAndKeepsACopyOfTheOneItReplaced) {
  ASSERT_EQ(Busline("store set TotalCoins 50 --store " + Store()).exitCode, 0);
  // This key is not in the imported file. Its absence from the listing afterwards shows that
  // import replaces the store rather than merging into it.
  ASSERT_EQ(Busline("store set UnlockDay 3 --store " + Store()).exitCode, 0);
  WriteFile(Path("p.json"),
            R"({"format": "busline-progress", "version": 1,
                "ints": {"TotalCoins": 9000, "SelectedBus": 2},
                "floats": {"SoundVolume": {"value": 0.5}}})");
  ProgramRun in = Busline("store import " + Path("p.json") + " --store " + Store());
  ASSERT_EQ(in.exitCode, 0) << in.out;
  EXPECT_EQ(Busline("store list --store " + Store()).out,
            "SelectedBus int 2\nSoundVolume float 0.5\nTotalCoins int 9000\n");
  // Must hold before the loop, which would otherwise pass without checking anything when there is
  // no copy.
  ASSERT_EQ(BackupsOf(dir_), 1);
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    if (name.find(".before-import-") == std::string::npos) continue;
    // The player is told the copy's name, and the copy opens as a store under that name with the
    // old values, UnlockDay included.
    EXPECT_NE(in.out.find(name), std::string::npos) << in.out;
    EXPECT_EQ(Busline("store list --store " + e.path().string()).out,
              "TotalCoins int 50\nUnlockDay int 3\n");
  }
}

// Finds files an import builds beside the store. Finished backups don't match, since in
// ".before-import-" the word follows a hyphen, not a dot. Names are returned rather than a count
// so that a failure prints them.
std::vector<std::string> Leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".import") != std::string::npos)
      out.push_back(e.path().filename().string());
  return out;
}

TEST_F(StoreTransfer, ImportWaitsForNoGameAndChangesNothingWhileOneHasTheStore) {
  ASSERT_EQ(Busline("store set TotalCoins 50 --store " + Store()).exitCode, 0);
  WriteFile(Path("p.json"),
            R"({"format": "busline-progress", "version": 1, "ints": {"TotalCoins": 9000}})");
  // The lock a playing game holds on its store.
  const int game = open((Store() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(game, 0);
  // A flock belongs to the open file, not to the user or the path, so the program's own open of
  // the lock file meets this one even though the test started it. O_CLOEXEC keeps the descriptor
  // out of that program.
  ASSERT_EQ(flock(game, LOCK_EX | LOCK_NB), 0);
  ProgramRun held = Busline("store import " + Path("p.json") + " --store " + Store());
  // Closing the descriptor releases the lock, which the later import needs.
  close(game);

  EXPECT_EQ(held.exitCode, 4) << held.out;
  EXPECT_NE(held.out.find("is in use by another game"), std::string::npos) << held.out;
  EXPECT_EQ(held.out.find('\n'), held.out.size() - 1) << "one line: " << held.out;
  EXPECT_EQ(Busline("store list --store " + Store()).out, "TotalCoins int 50\n");
  // The refusal comes before any copy of the store is made.
  EXPECT_EQ(BackupsOf(dir_), 0);

  // The same command now succeeds, so the lock was what stopped it before.
  ProgramRun later = Busline("store import " + Path("p.json") + " --store " + Store());
  ASSERT_EQ(later.exitCode, 0) << later.out;
  EXPECT_EQ(Busline("store list --store " + Store()).out, "TotalCoins int 9000\n");
  EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{}) << "the store built beside is all gone";
}

// One refused file: `text` is its whole content and `says` a part of the message expected. `name`
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct BadImport {
  const char* name;
  const char* text;
  const char* says;
};
// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const BadImport& b, std::ostream* os) { *os << b.name; }

class StoreImportRefuses : public ProgramTest, public ::testing::WithParamInterface<BadImport> {};

TEST_P(StoreImportRefuses, WithOneLineNamingItAndTheStoreUnchanged) {
  // One int and one float, so the listing taken before the import would show a change to either
  // kind.
  ASSERT_EQ(Busline("store set TotalCoins 50 --store " + Store()).exitCode, 0);
  ASSERT_EQ(Busline("store set SoundVolume 0.25 --float --store " + Store()).exitCode, 0);
  const std::string before = Busline("store list --store " + Store()).out;
  WriteFile(Path("bad.json"), GetParam().text);
  ProgramRun r = Busline("store import " + Path("bad.json") + " --store " + Store());
  // Bad content exits with 2, unlike the 4 given for a store in use.
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the store is unchanged"), std::string::npos) << r.out;
  EXPECT_EQ(Busline("store list --store " + Store()).out, before);
  EXPECT_EQ(BackupsOf(dir_), 0);
}

// Joins adjacent string literals into one progress text and adds the closing brace of the outer
// object. The Truncated case relies on this: its body leaves "ints" open, the added brace closes
// that, and the outer object stays unclosed.
#define PROGRESS(body) R"({"format": "busline-progress", "version": 1, )" body "}"
// Several cases sit just past a limit: bus 6 where 5 is the last, -1 coins, and 2147483648, one
// more than a 32-bit int holds. The bits 7fc00000 are a NaN, which is neither below 0 nor above 1,
// so a check for those two alone would let it through. The bits 3f000000 mean 0.5, which
// contradicts the 0.25 beside them.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreImportRefuses,
    ::testing::Values(
        BadImport{"NotJson", "TotalCoins=5", "not a JSON text"},
        BadImport{"Truncated", PROGRESS(R"("ints": {"TotalCoins": 1)"), "not a JSON text"},
        BadImport{"OtherFormat", R"({"format": "something", "version": 1})",
                  "not a busline progress file"},
        BadImport{"NewerVersion", R"({"format": "busline-progress", "version": 2, "ints": {}})",
                  "version 2 is not one this game reads"},
        BadImport{"UnknownKey", PROGRESS(R"("ints": {"Cheat": 1})"),
                  "\"Cheat\" is not a key of this game"},
        BadImport{"BusOutOfRange", PROGRESS(R"("ints": {"SelectedBus": 6})"),
                  "\"SelectedBus\" must be from 0 to 5, not 6"},
        BadImport{"NegativeCoins", PROGRESS(R"("ints": {"TotalCoins": -1})"),
                  "\"TotalCoins\" must be from 0 to 2147483647"},
        BadImport{"CoinsPastInt", PROGRESS(R"("ints": {"TotalCoins": 2147483648})"),
                  "\"TotalCoins\" must be from 0 to 2147483647"},
        BadImport{"FractionForInt", PROGRESS(R"("ints": {"Mode": 1.5})"),
                  "\"Mode\" must be a whole number"},
        BadImport{"FloatKeyAsInt", PROGRESS(R"("ints": {"SoundVolume": 1})"),
                  "\"SoundVolume\" holds a float, not an int"},
        BadImport{"IntKeyAsFloat", PROGRESS(R"("floats": {"Mode": {"value": 1}})"),
                  "\"Mode\" holds an int, not a float"},
        BadImport{"LoudVolume", PROGRESS(R"("floats": {"MusicVolume": {"value": 1.5}})"),
                  "\"MusicVolume\" must be a volume from 0 to 1"},
        BadImport{"NanVolume", PROGRESS(R"("floats": {"MusicVolume": {"bits": "7fc00000"}})"),
                  "\"MusicVolume\" must be a volume from 0 to 1"},
        BadImport{"HugeValue", PROGRESS(R"("floats": {"MusicVolume": {"value": 1e39}})"),
                  "outside the float range"},
        BadImport{"BitsAndValueDisagree",
                  PROGRESS(R"("floats": {"MusicVolume": {"bits": "3f000000", "value": 0.25}})"),
                  "disagree"},
        BadImport{"BadBits", PROGRESS(R"("floats": {"MusicVolume": {"bits": "0x3f00"}})"),
                  "8 lower-case hex digits"},
        BadImport{"KeyTwice", PROGRESS(R"("ints": {"TotalCoins": 5, "TotalCoins": 7})"),
                  "\"TotalCoins\" appears twice"},
        BadImport{"UnknownField", PROGRESS(R"("coins": 5)"), "unknown field \"coins\""}),
    [](const ::testing::TestParamInfo<BadImport>& info) { return std::string(info.param.name); });
#undef PROGRESS

TEST_F(StoreTransfer, ExportOfAMissingStoreFailsAndCreatesNothing) {
  ProgramRun r = Busline("store export " + Path("out.json") + " --store " + Store());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("there is no store at"), std::string::npos) << r.out;
  // Opening a store to read it must not create an empty one, and a failed export must not leave an
  // output file that looks like progress.
  EXPECT_FALSE(std::filesystem::exists(Store()));
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
}

// Converts in memory, without the program or a store, so a failure here points at the text format
// itself.
TEST(ProgressText, FloatsComeBackBitForBit) {
  app::Progress p;
  p.floatBits = {{"SoundVolume", 0x80000000u}, {"MusicVolume", 0x00000001u}};  // -0, a denormal
  p.ints = {{"TotalCoins", 2147483647}};
  std::string error;
  auto back = app::ProgressFromJson(app::ProgressToJson(p), error);
  ASSERT_TRUE(back) << error;
  // Compared as integers: as floats, -0 and 0 would count as equal and a lost sign would go
  // unseen.
  EXPECT_EQ(back->floatBits, p.floatBits);
  EXPECT_EQ(back->ints, p.ints);
}

}  // namespace
}  // namespace bl::test
