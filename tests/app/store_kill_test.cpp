// kill -9 against the store: at random moments of `store set` loops and headless levels, and at
// every write and sync of one `store set`. No file may be damaged and no value that was durable
// (a `store set` that exited 0, a level whose player exited) may be lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/cli.h"
#include "app/store_tool.h"
#include "platform/log.h"
#include "runtime/sqlite_store.h"
#include "tests/runtime/fault_vfs.h"
#include "tests/runtime/store_test_util.h"

namespace bl::app {
namespace {

const std::string kBusline = std::string(BL_BINARY_DIR) + "/busline";

// Starts busline with `args` (output thrown away) and returns its pid.
pid_t Spawn(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kBusline.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kBusline.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits up to `us` for the child; kills it if it is still running. Returns its exit code, or
// -1 when it was killed.
int KillWithin(pid_t pid, long us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a clean start finds; fails the test on any line (a damaged file is moved aside with one).
struct Found {
  int32_t counter = 0;
  int32_t coins = 0;
  bool clean = true;
  std::string line;
};
Found Look(const std::string& path) {
  Log log;
  rt::SqliteStore store(path, log, {rt::SqliteStore::Access::Read});
  Found f;
  f.counter = store.GetInt("Counter");
  f.coins = store.GetInt("TotalCoins");
  f.clean = log.lines().empty() && store.asidePath().empty();
  if (!log.lines().empty()) f.line = log.lines().front();
  return f;
}

bool NothingAside(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) return false;
  return true;
}

TEST(StoreKills, RandomKillsDuringStoreSetLoopsAndLevelsNeverDamageTheFileOrLoseADurableValue) {
  test::TempDir dir;
  const std::string path = dir.path() + "/save.db";
  std::mt19937 rng(20261225);
  int32_t durable = 0;
  int kills = 0;
  for (int32_t i = 1; kills < 150; ++i) {
    pid_t pid = Spawn({"store", "set", "Counter", std::to_string(i), "--store", path});
    const int code = KillWithin(pid, 500 + static_cast<long>(rng() % 15000));
    if (code == 0) durable = i;
    if (code == -1) ++kills;
    const Found f = Look(path);
    ASSERT_TRUE(f.clean) << "after set " << i << ": " << f.line;
    ASSERT_GE(f.counter, durable) << "set " << i;
    ASSERT_LE(f.counter, i);
    ASSERT_LT(i, 2000) << "too few kills landed";
  }
  int32_t coins = 0;
  int levelKills = 0;
  for (int run = 0; levelKills < 50; ++run) {
    pid_t pid = Spawn({"--headless", "--autopilot", "--play", "bus:0:0", "--store", path});
    const int code = KillWithin(pid, static_cast<long>(rng() % 600000));
    if (code == -1) ++levelKills;
    const Found f = Look(path);
    ASSERT_TRUE(f.clean) << "after run " << run << ": " << f.line;
    ASSERT_GE(f.coins, coins) << "run " << run;  // a finished level's reward is never lost
    if (code == 0) {
      EXPECT_GT(f.coins, coins) << "run " << run;
    }
    coins = f.coins;
    ASSERT_EQ(f.counter, Look(path).counter);
    ASSERT_GE(f.counter, durable);
    ASSERT_LT(run, 400) << "too few kills landed";
  }
  EXPECT_TRUE(NothingAside(dir.path()));
}

// A child runs `store set Counter <value>` and dies before (or just after) its Nth write or
// sync; the value is then the old one or the new one, in a file that opens cleanly.
TEST(StoreKills, AKillAtEveryWriteAndSyncOfAStoreSetLeavesTheOldOrTheNewValue) {
  using Op = test::FaultVfs::Op;
  test::TempDir dir;
  const std::string path = dir.path() + "/save.db";
  auto storeSet = [&](int32_t value) {
    StoreCommand cmd;
    cmd.kind = StoreCommand::Kind::Set;
    cmd.storePath = path;
    cmd.key = "Counter";
    cmd.intValue = value;
    std::ostringstream out, err;
    return RunStoreCommand(cmd, out, err);
  };
  ASSERT_EQ(storeSet(1), 0);
  // How many writes and syncs one store set makes, counted in a child like the others.
  int counts[2] = {0, 0};
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      test::FaultVfs vfs;
      storeSet(2);
      int c[2] = {vfs.Seen(Op::Write), vfs.Seen(Op::Sync)};
      if (write(fds[1], c, sizeof c) != sizeof c) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    ASSERT_EQ(read(fds[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_GT(counts[0], 0);
  ASSERT_GT(counts[1], 0);
  int32_t old = 2;
  int killed = 0;
  for (Op op : {Op::Write, Op::Sync}) {
    const int total = counts[op == Op::Write ? 0 : 1];
    for (int n = 1; n <= total; ++n) {
      for (int when : {test::FaultVfs::kKillBefore, test::FaultVfs::kKillAfter}) {
        const int32_t next = old + 1;
        pid_t pid = fork();
        if (pid == 0) {
          test::FaultVfs vfs;
          vfs.Arm(op, n, when);
          _exit(storeSet(next));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const bool died = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        killed += died;
        const Found f = Look(path);
        ASSERT_TRUE(f.clean) << "op " << static_cast<int>(op) << " #" << n << ": " << f.line;
        if (!died) {
          ASSERT_EQ(f.counter, next);
        }
        ASSERT_TRUE(f.counter == old || f.counter == next)
            << "op " << static_cast<int>(op) << " #" << n << ": " << f.counter;
        old = f.counter;
      }
    }
  }
  EXPECT_GT(killed, 0);
  EXPECT_TRUE(NothingAside(dir.path()));
}

}  // namespace
}  // namespace bl::app
