// The store against a failing disk: reads, writes, syncs and locks that fail at every point.
// Only proven damage may move a file aside; a write that failed lands once the disk works.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "runtime/sqlite_store.h"
#include "tests/runtime/fault_vfs.h"
#include "tests/runtime/store_test_util.h"

namespace bl::rt {
namespace {

using test::FaultVfs;
using Op = FaultVfs::Op;

class StoreOnAFailingDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "/save.db";
    Log log;
    SqliteStore store(path_, log);
    store.SetInt("TotalCoins", 1638);
    store.SetFloat("SoundVolume", 0.5f);
    std::string reason;
    ASSERT_TRUE(store.Flush(reason)) << reason;
  }
  // The store as a clean start finds it.
  void ExpectIntact() {
    Log log;
    SqliteStore store(path_, log);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(store.GetInt("TotalCoins"), 1638);
    EXPECT_EQ(store.GetFloat("SoundVolume", -1), 0.5f);
  }
  bool NothingAside() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) return false;
    return true;
  }
  // How many operations of `op` a clean open of the store makes.
  int OpsAtOpen(FaultVfs& vfs, Op op) {
    vfs.ResetCounts();
    Log log;
    SqliteStore store(path_, log);
    return vfs.Seen(op);
  }

  test::TempDir dir_;
  std::string path_;
};

TEST_F(StoreOnAFailingDisk, AReadThatFailsAtAnyPointOfTheOpenNeverMovesTheFileAside) {
  FaultVfs vfs;
  const int reads = OpsAtOpen(vfs, Op::Read);
  ASSERT_GT(reads, 2);
  for (bool sticky : {false, true}) {
    for (int n = 1; n <= reads; ++n) {
      vfs.Arm(Op::Read, n, SQLITE_IOERR_READ, sticky);
      Log log;
      {
        SqliteStore store(path_, log);
        EXPECT_TRUE(store.asidePath().empty()) << "read " << n;
        // A passing error is looked at again and the store opens; a lasting one runs the
        // session read-only or in memory, with one line.
        if (!sticky) {
          EXPECT_EQ(store.GetInt("TotalCoins"), 1638) << "read " << n;
          EXPECT_TRUE(store.writable()) << "read " << n;
        } else if (!store.writable()) {
          ASSERT_EQ(log.lines().size(), 1u) << "read " << n;
          EXPECT_NE(log.lines()[0].find("left untouched"), std::string::npos) << log.lines()[0];
        }
      }
      vfs.Disarm();
      ASSERT_TRUE(NothingAside()) << "read " << n << (sticky ? " and on" : "");
    }
  }
  ExpectIntact();
}

TEST_F(StoreOnAFailingDisk, ALockThatFailsAtOpenNeverMovesTheFileAside) {
  FaultVfs vfs;
  const int locks = OpsAtOpen(vfs, Op::Lock);
  ASSERT_GT(locks, 0);
  for (int n = 1; n <= locks; ++n) {
    vfs.Arm(Op::Lock, n, SQLITE_IOERR_LOCK, true);
    {
      Log log;
      SqliteStore store(path_, log);
      EXPECT_TRUE(store.asidePath().empty()) << "lock " << n;
    }
    vfs.Disarm();
    ASSERT_TRUE(NothingAside()) << "lock " << n;
  }
  ExpectIntact();
}

// Each write, sync and lock of a commit fails once (a busy lock waits inside SQLite); the writer
// retries and the value lands.
TEST_F(StoreOnAFailingDisk, ACommitThatFailsAtAnyStepIsRetriedUntilItLands) {
  FaultVfs vfs;
  struct Step {
    Op op;
    int code;
  };
  const Step steps[] = {{Op::Write, SQLITE_IOERR_WRITE},
                        {Op::Write, SQLITE_FULL},
                        {Op::Sync, SQLITE_IOERR_FSYNC},
                        {Op::ShmLock, SQLITE_IOERR_SHMLOCK}};
  int value = 2000;
  for (const Step& step : steps) {
    Log log;
    SqliteStore store(path_, log);
    ASSERT_TRUE(store.writable());
    // How many operations of this kind one commit makes.
    vfs.ResetCounts();
    store.SetInt("Probe", value);  // a new value: an unchanged row may write nothing
    std::string reason;
    ASSERT_TRUE(store.Flush(reason)) << reason;
    const int perCommit = vfs.Seen(step.op);
    ASSERT_GT(perCommit, 0) << "operation " << static_cast<int>(step.op);
    // Only the first WAL lock: a failed read lock makes SQLite itself retry for seconds.
    const int points = step.op == Op::ShmLock ? 1 : perCommit;
    for (int n = 1; n <= points; ++n) {
      ++value;
      vfs.Arm(step.op, n, step.code);
      store.SetInt("TotalCoins", value);
      store.EndFrame();
      std::string why;
      if (!store.Flush(why)) {
        EXPECT_FALSE(store.UnsavedNotice().empty());
        EXPECT_TRUE(store.Flush(why)) << "retry after op " << n << ": " << why;
      }
      EXPECT_EQ(store.UnsavedNotice(), "");
      vfs.Disarm();
    }
  }
  Log log;
  SqliteStore store(path_, log);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_EQ(store.GetInt("TotalCoins"), value);
  EXPECT_TRUE(NothingAside());
}

TEST_F(StoreOnAFailingDisk, AFullDiskIsNamedInTheNoticeAndInOneLinePerValue) {
  FaultVfs vfs;
  Log log;
  SqliteStore store(path_, log);
  vfs.Arm(Op::Write, 1, SQLITE_FULL, true);
  store.SetInt("TotalCoins", 1700);
  store.SetInt("UnlockNight", 1);
  std::string reason;
  EXPECT_FALSE(store.Flush(reason));
  EXPECT_EQ(reason, "disk full");
  EXPECT_EQ(store.UnsavedNotice(), "Progress not saved: disk full");
  EXPECT_FALSE(store.Flush(reason));  // a second failed attempt adds no line
  EXPECT_EQ(test::LineWith(log, {"could not save \"TotalCoins\""}).empty(), false);
  EXPECT_EQ(log.lines().size(), 2u);
  vfs.Disarm();
  EXPECT_TRUE(store.Flush(reason)) << reason;
  EXPECT_EQ(store.UnsavedNotice(), "");
  EXPECT_FALSE(test::LineWith(log, {"now in"}).empty());
}

}  // namespace
}  // namespace bl::rt
