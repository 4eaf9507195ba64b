// A store on a really full disk: a small tmpfs, filled up. Needs root (CI runs as root); where
// no file system can be mounted the test says so and is skipped, not passed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "runtime/sqlite_store.h"
#include "tests/runtime/store_test_util.h"

namespace bl::rt {
namespace {

// Mounts a 2 MB memory file system over a temporary directory and uses up its space with a filler
// file, so the store meets real out-of-space errors. One test fills the disk under an open store,
// the other before the store first opens; both then free the space and check the recovery.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=2m") != 0) {
      // Skipping in SetUp keeps the test body from running, but TearDown still runs, hence the
      // mounted_ flag.
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the full-disk case is not tested";
    }
    mounted_ = true;
    path_ = dir_.path() + "/save.db";
  }
  void TearDown() override {
    // Detaches even if a file there is still open, and does so before dir_ is destroyed.
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  // Fills what is left of the disk, keeping `leave` bytes free.
  void Fill(size_t leave = 0) {
    std::ofstream filler(dir_.path() + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    const auto space = std::filesystem::space(dir_.path());
    // The sizes are unsigned, so a plain subtraction would wrap to a huge number when leave
    // exceeds the space available.
    size_t room = space.available > leave ? space.available - leave : 0;
    for (; room >= block.size(); room -= block.size()) filler.write(block.data(), block.size());
    for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
  }
  void Free() { std::filesystem::remove(dir_.path() + "/filler"); }
  // Lock files are passed over, as an empty one is no sign of a half-made database.
  bool EmptyFileLeft() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.is_regular_file() && e.file_size() == 0 && e.path().extension() != ".lock") return true;
    return false;
  }

  test::TempDir dir_;
  bool mounted_ = false;
  std::string path_;
};

TEST_F(FullDisk, EarlierValuesStayTheNoticeShowsAndTheWaitingValuesLandOnceThereIsRoom) {
  {
    // The scope closes this store, so 500 is on disk before the disk fills.
    Log log;
    SqliteStore store(path_, log);
    store.SetInt("TotalCoins", 500);
    store.SetInt("UnlockNight", 1);
    std::string reason;
    ASSERT_TRUE(store.Flush(reason)) << reason;
  }
  Log log;
  SqliteStore store(path_, log);
  // Opened while there is still room, so the later failure comes from writing and not from
  // opening.
  ASSERT_TRUE(store.writable());
  Fill();
  std::string big(2000, 'k');
  // The keys alone come to about 400,000 bytes.
  for (int i = 0; i < 200; ++i) store.SetInt(big + std::to_string(i), i);  // more than fits
  store.SetInt("TotalCoins", 819);
  std::string reason;
  EXPECT_FALSE(store.Flush(reason));
  EXPECT_EQ(reason, "disk full");
  EXPECT_EQ(store.UnsavedNotice(), "Progress not saved: disk full");
  EXPECT_EQ(store.GetInt("TotalCoins"), 819);  // the game goes on with it
  {
    Log other;
    // A second store on the same file sees only what was committed, so it reads 500 while the
    // first already answers 819.
    SqliteStore reader(path_, other, {SqliteStore::Access::Read});
    EXPECT_EQ(reader.GetInt("TotalCoins"), 500) << "an earlier value was lost";
    EXPECT_EQ(reader.GetInt("UnlockNight"), 1);
  }
  Free();
  // Nothing is set again: the values still waiting in the store are what this writes.
  EXPECT_TRUE(store.Flush(reason)) << reason;
  EXPECT_EQ(store.UnsavedNotice(), "");
  Log other;
  SqliteStore reader(path_, other, {SqliteStore::Access::Read});
  EXPECT_EQ(reader.GetInt("TotalCoins"), 819);
  // The last of the 200 long keys.
  EXPECT_EQ(reader.GetInt(big + "199"), 199);
}

TEST_F(FullDisk, StartingOnAFullDiskLeavesNoEmptyFileAndTheNextStartIsClean) {
  Fill();
  // Repeated because anything one failed start left behind would be met by the next.
  for (int start = 0; start < 6; ++start) {
    Log log;
    SqliteStore store(path_, log);
    EXPECT_FALSE(store.writable());
    // Without a file the value is still held for the session.
    store.SetInt("TotalCoins", 10);
    EXPECT_EQ(store.GetInt("TotalCoins"), 10);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("cannot create"), std::string::npos) << log.lines()[0];
  }
  EXPECT_FALSE(EmptyFileLeft());
  EXPECT_FALSE(std::filesystem::exists(path_));
  Free();
  Log log;
  SqliteStore store(path_, log);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_TRUE(store.writable());
  // Nothing was moved aside, so the failed starts left no file that looked damaged.
  EXPECT_TRUE(store.asidePath().empty());
}

}  // namespace
}  // namespace bl::rt
