// Where the program finds its data: the search order, what counts as data, and the program's
// answer when there is none (a copied binary far from any data stops at once with exit 2).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/asset_dir.h"

namespace {

namespace fs = std::filesystem;
namespace rt = bl::rt;

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// Runs cmd through the shell. popen hands back standard output alone, so the redirection folds in
// standard error, and in a chain joined with && it applies to the last command. The exit code
// stays -1 when the pipe can't be opened or the program dies by a signal, so a crash never matches
// an expected code.
ProgramRun Shell(const std::string& cmd) {
  ProgramRun r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // The pipe is read to its end before pclose, which waits for the child; closing earlier could
  // cut the child off while it is still writing.
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class DataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run in parallel out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("busline-data-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A data folder with the game's levels and sounds.
  fs::path CopyData(const std::string& name) {
    fs::path d = dir_ / name;
    // The name may be nested, as in "share/busline", so the parents are made here before the
    // recursive copies need them.
    fs::create_directories(d);
    fs::copy(fs::path(BL_SOURCE_DIR) / "assets" / "levels", d / "levels",
             fs::copy_options::recursive);
    fs::copy(fs::path(BL_SOURCE_DIR) / "assets" / "sounds", d / "sounds",
             fs::copy_options::recursive);
    return d;
  }
  // The program copied away from its build folder.
  std::string LoneBinary() {
    fs::create_directories(dir_ / "bin");
    // copy_file fails when the target exists, so a test can call this once.
    fs::copy_file(fs::path(BL_BINARY_DIR) / "busline", dir_ / "bin" / "busline");
    return (dir_ / "bin" / "busline").string();
  }
  fs::path dir_;
};

TEST_F(DataDir, TheEnvironmentComesFirstThenBesideTheProgramThenTheInstallFolder) {
  // The program would sit in bin, so share/busline is its ../share/busline. Nothing is copied to
  // exe: the search gets only its path.
  fs::path env = CopyData("env"), share = CopyData("share/busline");
  const std::string exe = (dir_ / "bin" / "busline").string();
  rt::DataDirSearch s = rt::FindDataDir(env.c_str(), exe);
  EXPECT_EQ(s.found, env.string());
  // The search stops at the first folder with data, and that folder is itself listed in tried.
  ASSERT_EQ(s.tried.size(), 1u);
  // An environment folder without data is passed over, and named among the folders tried.
  s = rt::FindDataDir((dir_ / "nothing").c_str(), exe);
  EXPECT_EQ(s.found, share.string());
  ASSERT_EQ(s.tried.size(), 2u);
  EXPECT_EQ(s.tried[0], (dir_ / "nothing").string());
}

TEST_F(DataDir, TheSourceTreeServesOnlyTheBuildFoldersOwnPrograms) {
  const std::string inBuild = std::string(BL_BINARY_DIR) + "/busline";
  rt::DataDirSearch s = rt::FindDataDir(nullptr, inBuild);
  EXPECT_EQ(fs::path(s.found), fs::path(rt::SourceAssetDir()).lexically_normal());
  // The null environment value stands for an unset variable, and an empty found means that no
  // folder had data.
  s = rt::FindDataDir(nullptr, (dir_ / "bin" / "busline").string());
  EXPECT_TRUE(s.found.empty()) << s.found;
  for (const std::string& t : s.tried)
    EXPECT_NE(fs::path(t), fs::path(rt::SourceAssetDir()).lexically_normal());
}

TEST_F(DataDir, AFolderCountsAsDataOnlyWithReadableLevelsAndSounds) {
  fs::path d = CopyData("d");
  EXPECT_EQ(rt::DataDirProblem(d.string()), "");
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  // The lambdas hold d by reference, so they spoil the copy that the loop has just made.
  const Case cases[] = {
      {"sounds", [&] { fs::remove_all(d / "sounds"); }},
      {"empty level", [&] { std::ofstream(d / "levels" / "bus_night_0.json", std::ios::trunc); }},
      {"no levels",
       [&] {
         for (auto& e : fs::directory_iterator(d / "levels")) fs::remove(e.path());
       }},
  };
  for (const Case& c : cases) {
    // A full copy is restored each time, so a case fails for its own damage and not for what the
    // case before it left behind.
    fs::remove_all(d);
    d = CopyData("d");
    c.spoil();
    EXPECT_NE(rt::DataDirProblem(d.string()), "") << c.what;
  }
  EXPECT_NE(rt::DataDirProblem((dir_ / "missing").string()), "");
}

TEST_F(DataDir, ACopiedProgramWithoutDataStopsAtOnceWithOneLineAndExitTwo) {
  const std::string exe = LoneBinary();
  for (const char* args : {"--headless --play bus:0:0", ""}) {
    // Changing folder and unsetting BUSLINE_DATA_DIR keep data from being found by way of the
    // test's own surroundings; the empty DISPLAY covers the launch without arguments.
    ProgramRun r =
        Shell("cd " + dir_.string() + " && env -u BUSLINE_DATA_DIR DISPLAY= " + exe + " " + args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    // One line, naming every folder looked in; no level was started.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_NE(r.out.find("no readable game data"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((dir_ / "share" / "busline").string()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cannot open"), std::string::npos) << r.out;
  }
  // --help and --version need no data.
  EXPECT_EQ(Shell(exe + " --version").exitCode, 0);
}

TEST_F(DataDir, ACopiedProgramPlaysFromTheFolderTheEnvironmentNames) {
  const std::string exe = LoneBinary();
  fs::path data = CopyData("data");
  // The data folder lies outside bin and share, so only the variable can lead the copied program
  // to it.
  ProgramRun r =
      Shell("cd " + dir_.string() + " && BUSLINE_DATA_DIR=" + data.string() + " " + exe +
            " --headless --autopilot --play bus:0:0 --store " + (dir_ / "s.db").string());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("result: complete flow=bus mode=0 level=0"), std::string::npos) << r.out;
}

}  // namespace
