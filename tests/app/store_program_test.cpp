// The store as the program's user meets it: one game per store, the store tool's exit codes,
// and paths that are not store files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The exit code stays -1 when the command could not be started or was ended by a signal, so it
// can't match a real exit code, which runs from 0 to 255.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// Reads until the pipe's writers have closed it, so it blocks for as long as the program runs.
// Call it before pclose: the output is then drained, and a program that prints more than the pipe
// holds can't stall while pclose waits for it.
std::string ReadAll(FILE* p) {
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  return out;
}

int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

ProgramRun Shell(const std::string& cmd) {
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  r.out = ReadAll(p);
  r.exitCode = ExitOf(pclose(p));
  return r;
}

// The arguments are pasted into a shell line unquoted, so spaces separate them. Standard error is
// folded into the output, which lets tests look for error lines in `out`.
ProgramRun Busline(const std::string& args) {
  return Shell(std::string(BL_BINARY_DIR) + "/busline " + args + " 2>&1");
}

class StoreProgram : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run side by side apart. Clearing the
  // directory first matters when a process id comes round again after a run that never reached
  // TearDown.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("busline-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Store() const { return (dir_ / "save.db").string(); }
  // Whether some process holds the store's lock now.
  bool Held() const {
    // Opened without O_CREAT, so asking leaves no lock file behind; a missing one counts as not
    // held.
    int fd = open((Store() + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The attempt doesn't wait: failure means another holder. If it succeeds, this process has the
    // lock for a moment, until close lets it go.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  }
  std::filesystem::path dir_;
};

TEST_F(StoreProgram, ASecondGameAndAStoreSetDuringAGameExitWithFourAndTheFirstGamesRewardsStay) {
  // A starting balance the final sum can be traced to: 2759 at the end is these 1000 plus 1759
  // earned by the first game.
  ASSERT_EQ(Busline("store set TotalCoins 1000 --store " + Store()).exitCode, 0);
  // The longest level at a high frame rate keeps the first game busy for seconds of wall time.
  const std::string first = std::string(BL_BINARY_DIR) +
                            "/busline --headless --autopilot --fps 1000 --play bus:0:6 --store " +
                            Store() + " 2>&1";
  // Started with popen directly because Shell would return only after the game had ended.
  FILE* game = popen(first.c_str(), "r");
  ASSERT_TRUE(game);
  const auto start = std::chrono::steady_clock::now();
  // The other commands must not start before the first game has its lock, or one of them could
  // take the store instead. The wait gives up after five seconds.
  while (!Held() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(Held());

  ProgramRun second = Busline("--headless --autopilot --play bus:0:0 --store " + Store());
  ProgramRun set = Busline("store set TotalCoins 99999 --store " + Store());
  ProgramRun list = Busline("store get TotalCoins --store " + Store());  // reading still works
  // Sampled before ReadAll, which returns only once the game is over and the lock gone.
  const bool stillRunning = Held();
  const std::string firstOut = ReadAll(game);
  const int firstExit = ExitOf(pclose(game));

  // If the game was already over, the refusals below would prove nothing, so this stops the test
  // first.
  ASSERT_TRUE(stillRunning) << "the first game ended before the others were tried";
  EXPECT_EQ(second.exitCode, 4) << second.out;
  EXPECT_NE(second.out.find("is in use by another game"), std::string::npos) << second.out;
  // The first newline is also the last character, so the output is exactly one line.
  EXPECT_EQ(second.out.find('\n'), second.out.size() - 1) << "one line: " << second.out;
  EXPECT_EQ(set.exitCode, 4) << set.out;
  EXPECT_NE(set.out.find("is in use by another game"), std::string::npos) << set.out;
  EXPECT_EQ(list.exitCode, 0) << list.out;
  EXPECT_NE(list.out.find("TotalCoins int "), std::string::npos) << list.out;

  EXPECT_EQ(firstExit, 0) << firstOut;
  EXPECT_NE(firstOut.find("coins=2759"), std::string::npos) << firstOut;
  ProgramRun after = Busline("store get TotalCoins --store " + Store());
  EXPECT_EQ(after.out, "TotalCoins int 2759\n");
}

TEST_F(StoreProgram, StoreSetExitsZeroOnlyWhenTheValueIsInTheFile) {
  ASSERT_EQ(Busline("store set TotalCoins 5 --store " + Store()).exitCode, 0);
  ASSERT_EQ(chmod(Store().c_str(), 0444), 0);
  // As root the mode bits are no bar; a user without root meets them.
  const std::string asNobody =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // Opens the directory to the unprivileged user, so that the file's own read-only mode is what
  // stands in the way.
  chmod(dir_.c_str(), 0777);
  const std::string cmd = asNobody + std::string(BL_BINARY_DIR) +
                          "/busline store set TotalCoins 6 --store " + Store() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  const std::string out = ReadAll(p);
  const int code = ExitOf(pclose(p));
  // Makes the file writable again before the value is read back through the program.
  chmod(Store().c_str(), 0644);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("could not be written"), std::string::npos) << out;
  EXPECT_EQ(Busline("store get TotalCoins --store " + Store()).out, "TotalCoins int 5\n");
}

TEST_F(StoreProgram, FloatsBeyondTheFloatRangeAreABadArgumentAndDenormalsAreKept) {
  struct Row {
    const char* value;
    int exitCode;
    const char* listed;  // what store get prints afterwards, when set
  };
  // 3.4028236e38 lies just past the largest float and would round to infinity, while 3.4028234e38
  // rounds to that largest float. 1e-38 is below the smallest normal float, and 1.4e-45 rounds to
  // the smallest denormal. Nine significant digits are enough to tell any two floats apart.
  const Row rows[] = {
      {"3.4028236e38", 2, nullptr},
      {"1e39", 2, nullptr},
      {"1e308", 2, nullptr},
      {"-1e39", 2, nullptr},
      {"1e-38", 0, "F float 9.99999935e-39\n"},
      {"1.4e-45", 0, "F float 1.40129846e-45\n"},
      {"3.4028234e38", 0, "F float 3.40282347e+38\n"},
  };
  for (const Row& row : rows) {
    ProgramRun r = Busline(std::string("store set F ") + row.value + " --float --store " + Store());
    EXPECT_EQ(r.exitCode, row.exitCode) << row.value << ": " << r.out;
    if (row.listed) {
      EXPECT_EQ(Busline("store get F --store " + Store()).out, row.listed) << row.value;
    }
  }
}

TEST_F(StoreProgram, AFifoOrAnOverlongNameIsRefusedAtOnceWithAClearLine) {
  // The same path Store() gives. Opening a FIFO for reading normally blocks until a writer comes,
  // which is how a careless open would hang here.
  const std::string fifo = (dir_ / "save.db").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 250 letters and ".db" make 253 bytes. That fits the usual limit of 255 for a name, but with
  // ".lock" added it would be 258.
  const std::string longName = (dir_ / (std::string(250, 'n') + ".db")).string();
  struct Row {
    std::string args;
    const char* mentions;
  };
  const Row rows[] = {
      {"store list --store " + fifo, "not a regular file (a FIFO)"},
      {"store set K 1 --store " + fifo, "not a regular file (a FIFO)"},
      {"--headless --play bus:0:0 --seconds 1 --store " + fifo, "not a regular file (a FIFO)"},
      {"store set K 1 --store " + longName, "file name is 253 bytes long"},
  };
  for (const Row& row : rows) {
    const auto start = std::chrono::steady_clock::now();
    // A program that hangs is ended after 20 seconds, so the test finishes and the 10-second check
    // below reports it.
    ProgramRun r =
        Shell("timeout 20 " + std::string(BL_BINARY_DIR) + "/busline " + row.args + " 2>&1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << row.args;
    EXPECT_NE(r.out.find(row.mentions), std::string::npos) << row.args << ": " << r.out;
  }
  // Refusing must also leave the disk as it was: no file under the long name, and the FIFO neither
  // replaced nor moved.
  EXPECT_FALSE(std::filesystem::exists(longName));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
