// The SQLite store's file: where it lives, what survives a crash, and what happens to files
// that are bad, read-only or on a full disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "tests/runtime/store_test_util.h"

namespace bl::rt {
namespace {

using test::LineWith;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Drives SqliteStore against real files in a temporary folder and checks the outcome from outside
// the store too: through raw bytes, a second SQLite connection, or a new store opened on the same
// path. Scenarios that kill a process, give up privileges or limit file size run in a forked child
// that reports through a pipe, so the test process keeps its own state. Kinds of bad file and
// permission modes are parameter tables, each feeding one shared test body. The last group sets
// environment variables and checks the default path built from them.
std::vector<std::string> AsideFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // log moved aside has the same prefix plus "-wal" and is skipped, so a bad file and its log
    // count as one.
    if (name.rfind("save.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos)
      out.push_back(e.path().string());
  }
  // The directory iterator gives entries in no particular order; sorting makes the result
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `body` in a child process and returns what it wrote to the pipe (it must end with
// _exit). Used where the child has to die hard, drop privileges or hit a file-size limit.
std::string RunInChild(const std::function<void(int writeFd)>& body, int* status = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // The child works on a copy of the parent's memory, so `body` may read captured locals, but its
  // changes to them are not seen by the parent. Results have to travel through the pipe, the exit
  // status or the file system.
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    // Leaves without running static destructors or flushing stdio buffers copied from the parent,
    // and keeps the child from going on with the rest of the test program.
    _exit(0);
  }
  // The parent has to drop its own write end first. read reports end of file only when no write
  // end is open, so otherwise the loop below would not end after the child is gone.
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  // Waits only after the pipe is drained; waiting first could deadlock with a child blocked on a
  // full pipe.
  waitpid(pid, &st, 0);
  if (status) *status = st;
  return out;
}

// write may take only part of the bytes, so the loop goes on from `done`. On an error or a zero
// return it stops, and the parent sees a shorter report.
void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads the file with a connection of its own, to see what is really on disk.
struct RawDb {
  // Read-only mode does not create a missing file. A failed open then shows up as an empty string
  // from Text.
  explicit RawDb(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  }
  ~RawDb() { sqlite3_close(db); }
  // Gives the first column of the first row as text, so a stored 5 comes back as "5". A statement
  // that cannot be prepared or has no row gives an empty string.
  std::string Text(const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // Needed on every path, because sqlite3_close refuses a connection with unfinished statements.
    // After a failed prepare the pointer is null, which sqlite3_finalize accepts.
    sqlite3_finalize(s);
    return out;
  }
  sqlite3* db = nullptr;
};

TEST(SqliteStoreFile, ABrandNewPathIsCreatedWithItsFoldersAsAVersionedWalDatabase) {
  TempDir dir;
  const std::string path = dir.path() + "/a/b/busline/save.db";
  Log log;
  {
    // The inner scope destroys the store before the raw reads. There is no EndFrame or Flush here,
    // so the value must have been written by the time the destructor returns.
    SqliteStore store(path, log);
    EXPECT_TRUE(store.writable());
    store.SetInt("TotalCoins", 5);
  }
  EXPECT_TRUE(log.lines().empty());
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  RawDb raw(path);
  EXPECT_EQ(raw.Text("PRAGMA user_version"), std::to_string(SqliteStore::kSchemaVersion));
  // WAL mode is recorded in the database file itself, so a new connection reports it without
  // having asked for it.
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Text("SELECT value FROM ints WHERE key = 'TotalCoins'"), "5");
}

TEST(SqliteStoreFile, ListAllGivesEveryKeySortedWithItsType) {
  TempDir dir;
  Log log;
  SqliteStore store(dir.path() + "/save.db", log);
  store.SetFloat("SoundVolume", 0.5f);
  store.SetInt("TotalCoins", 10);
  // The same key is set as an int and as a float. The two must not replace each other, so three
  // names give four entries, with the int listed before the float.
  store.SetInt("Mode", 2);
  store.SetFloat("Mode", 1.5f);
  auto all = store.ListAll();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].key, "Mode");
  EXPECT_EQ(all[0].type, StoreEntry::Type::Int);
  EXPECT_EQ(all[0].intValue, 2);
  EXPECT_EQ(all[1].key, "Mode");
  EXPECT_EQ(all[1].type, StoreEntry::Type::Float);
  // Exact comparison works here because 1.5 and 0.5 have exact binary forms.
  EXPECT_EQ(all[1].floatValue, 1.5f);
  EXPECT_EQ(all[2].key, "SoundVolume");
  EXPECT_EQ(all[2].floatValue, 0.5f);
  EXPECT_EQ(all[3].key, "TotalCoins");
  EXPECT_EQ(all[3].intValue, 10);
}

// The child reports each frame's number through the pipe, and the parent stamps its arrival time.
// After the kill, the frames with stamps at least 250 ms old must all be readable from the file.
TEST(SqliteStoreFile, AChildKilledWhileSettingLosesNothingOlderThanAQuarterSecond) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Log log;
    SqliteStore store(path, log);
    for (int32_t i = 0;; ++i) {  // one "frame" per round, as the game makes them
      // Values follow from the index, so the parent can check a frame without being told its
      // contents: frame 10 sets Key10 to 71 and Float10 to 10.5. The added 1 keeps Key0 from being
      // 0, which is what GetInt gives for a missing key.
      store.SetInt("Key" + std::to_string(i), i * 7 + 1);
      store.SetFloat("Float" + std::to_string(i), static_cast<float>(i) + 0.5f);
      store.SetInt("Counter", i);
      store.EndFrame();
      // Sent after EndFrame, so a number the parent has read belongs to a frame whose sets were
      // all made. Four bytes go through a pipe in one piece, so the parent does not see half a
      // number.
      if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // With this end closed, a child that dies early ends the parent's read loop instead of hanging
  // it.
  close(fds[1]);
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> setAt;
  int32_t got;
  std::mt19937 rng(12345);
  // Gives 150 to 249 frames. With 2 ms of sleep per round, the first and last of 150 frames lie at
  // least 298 ms apart, so some are older than the 250 ms limit. The fixed seed gives the same
  // count on each run.
  const size_t killAfter = 150 + rng() % 100;
  while (setAt.size() < killAfter && read(fds[0], &got, sizeof got) == sizeof got)
    setAt.push_back(Clock::now());
  // Up to 3 ms of extra delay lets the kill fall at any point of a round, not just after a write
  // to the pipe.
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
  kill(pid, SIGKILL);
  const auto killedAt = Clock::now();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must have died from the signal. Had it left by itself through _exit, the test would
  // say nothing about a hard kill.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(setAt.size(), killAfter);

  Log log;
  SqliteStore store(path, log);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_TRUE(store.writable());
  int32_t durable = -1;  // every set made a quarter second before the kill must be there
  // The child counts from 0 and sends each number in order, so the index into setAt is the frame
  // number. The last index old enough becomes `durable`.
  for (size_t i = 0; i < setAt.size(); ++i)
    if (killedAt - setAt[i] >= std::chrono::milliseconds(250)) durable = static_cast<int32_t>(i);
  ASSERT_GT(durable, 0);
  for (int32_t i = 0; i <= durable; ++i) {
    ASSERT_EQ(store.GetInt("Key" + std::to_string(i)), i * 7 + 1) << i;
    ASSERT_EQ(store.GetFloat("Float" + std::to_string(i), -1), static_cast<float>(i) + 0.5f) << i;
  }
  // A frame is whole or absent: its three sets went in one transaction.
  const int32_t counter = store.GetInt("Counter");
  // Each frame overwrites Counter, so the stored value names the last frame that was committed. It
  // may be newer than `durable`, but not older.
  EXPECT_GE(counter, durable);
  EXPECT_EQ(store.GetInt("Key" + std::to_string(counter)), counter * 7 + 1);
  // Key is set before Counter in a frame. If a frame could be saved in parts, the next frame's key
  // might be here while Counter still held the old number.
  EXPECT_EQ(store.GetInt("Key" + std::to_string(counter + 1)), 0);
}

TEST(SqliteStoreFile, ASetWithoutAFrameEndStillReachesTheFileSoon) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  Log log;
  SqliteStore store(path, log);
  store.SetInt("TotalCoins", 1234);  // no frame end: the writer still picks it up
  const auto start = std::chrono::steady_clock::now();
  std::string inFile;
  // Polls for 2 s, longer than the 1 s bound below, so a value that arrives late is reported as
  // late rather than as missing.
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    // A new connection for each pass. In WAL mode a reader does not block the store's writer.
    RawDb raw(path);
    inFile = raw.Text("SELECT value FROM ints WHERE key = 'TotalCoins'");
    if (inFile == "1234") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(inFile, "1234");
  // Typically some 40 ms; the bound leaves room for a loaded machine (bench/ measures it).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  std::string reason;
  EXPECT_TRUE(store.Flush(reason)) << reason;
  EXPECT_EQ(store.UnsavedNotice(), "");
}

// A valid store file with enough values to span several pages.
std::string MakeValidStoreBytes(const std::string& dir) {
  const std::string path = dir + "/source.db";
  {
    // The store lays out the tables and is destroyed before the plain connection opens the same
    // file.
    Log log;
    SqliteStore store(path, log);
    store.SetInt("SomeLongishKeyName7", 7);
  }
  // The rest in one transaction: a commit per value would only make the test slow.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO ints(key, value) VALUES(?1, ?2)", -1, &insert,
                     nullptr);
  // Number 7 is already in the table from the store above, which is why the statement is INSERT OR
  // REPLACE.
  for (int i = 0; i < 400; ++i) {
    const std::string key = "SomeLongishKeyName" + std::to_string(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not point into a string
    // that dies at the end of this pass.
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    // A statement that has been stepped must be reset before it can take new bindings; without
    // this, only the first value would go in.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Closing the last connection moves the log's contents into the main file, so reading that one
  // file gives the whole database.
  sqlite3_close(db);
  return ReadFile(path);
}

// Builds a database with plain SQLite instead of the store, so it is sound as SQLite but need not
// fit the store. Its name differs from save.db and from the aside prefix, so it disturbs neither
// the path under test nor AsideFiles.
std::string ForeignDatabase(const std::string& dir, const char* sql) {
  const std::string path = dir + "/foreign.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ReadFile(path);
}

// `bytes` runs inside the test with that test's own folder, because some kinds start from a real
// database file. `name` becomes the suffix of the test's name.
struct BadFile {
  const char* name;
  std::function<std::string(const std::string& dir)> bytes;
};

class SqliteStoreBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(SqliteStoreBadFile, IsMovedAsideUnchangedAndAFreshStoreStarts) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  const std::string bad = GetParam().bytes(dir.path());
  WriteFile(path, bad);

  Log log;
  {
    SqliteStore store(path, log);
    ASSERT_FALSE(store.asidePath().empty());
    EXPECT_TRUE(store.writable());
    // The kinds made from a valid store started out with 7 under this key; 0 shows that nothing
    // was carried over into the fresh file.
    EXPECT_EQ(store.GetInt("SomeLongishKeyName7"), 0);
    // The quote after the path matters: the aside path begins with the same text, so without it
    // that path alone would satisfy both parts.
    const std::string line = LineWith(log, {path + "\"", store.asidePath()});
    EXPECT_FALSE(line.empty()) << (log.lines().empty() ? "no log line" : log.lines().front());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(ReadFile(store.asidePath()), bad) << "the bad file must be kept as it was";
    store.SetInt("TotalCoins", 42);
  }
  EXPECT_EQ(AsideFiles(dir.path()).size(), 1u);
  Log again;
  // A silent second open shows that the replacement is accepted as a valid store and is not set
  // aside in turn.
  SqliteStore reopened(path, again);
  EXPECT_TRUE(again.lines().empty());
  EXPECT_EQ(reopened.GetInt("TotalCoins"), 42);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfDamage, SqliteStoreBadFile,
    ::testing::Values(
        BadFile{"Empty", [](const std::string&) { return std::string(); }},
        BadFile{"AllZeros", [](const std::string&) { return std::string(16384, '\0'); }},
        BadFile{"RandomBytes",
                [](const std::string&) {
                  // A fixed seed makes the damage the same on each run.
                  std::mt19937 rng(7);
                  std::string s(20000, '\0');
                  for (char& c : s) c = static_cast<char>(rng());
                  return s;
                }},
        BadFile{"TooShortForAHeader",
                [](const std::string&) { return std::string("SQLite format 3\0abc", 19); }},
        BadFile{"TruncatedValidStore",
                [](const std::string& dir) {
                  std::string s = MakeValidStoreBytes(dir);
                  // The header at the start survives, so the damage lies further in.
                  return s.substr(0, s.size() / 2);
                }},
        BadFile{"DamagedPageInsideAValidStore",
                [](const std::string& dir) {
                  std::string s = MakeValidStoreBytes(dir);
                  // Bytes 4096 to 8191 are overwritten. The first page with the file header stays
                  // whole, and the size check covers a file shorter than two pages.
                  for (size_t i = 4096; i < 8192 && i < s.size(); ++i) s[i] = '\x5a';  // page 2
                  return s;
                }},
        BadFile{"NewerSchemaVersion",
                [](const std::string& dir) {
                  return ForeignDatabase(dir,
                                         "CREATE TABLE ints(key TEXT PRIMARY KEY, value INTEGER);"
                                         "PRAGMA user_version = 99;");
                }},
        BadFile{"SomeoneElsesDatabase",
                [](const std::string& dir) {
                  // No user_version is set, so it stays at SQLite's default of 0.
                  return ForeignDatabase(dir,
                                         "CREATE TABLE notes(body TEXT);"
                                         "INSERT INTO notes VALUES('hello');");
                }},
        BadFile{"RightVersionWrongTables",
                [](const std::string& dir) {
                  // A version number is not enough: a file that has one but lacks the store's
                  // tables must go aside too.
                  return ForeignDatabase(dir, "CREATE TABLE other(x);PRAGMA user_version = 1;");
                }}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(SqliteStoreFile, AnEarlierAsideFileIsNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  std::vector<std::string> asides;
  for (int round = 0; round < 3; ++round) {
    // The padding makes the file longer than SQLite's 100-byte header, so it is bad by its content
    // and not by its length.
    WriteFile(path, "garbage number " + std::to_string(round) + std::string(600, 'x'));
    Log log;
    SqliteStore store(path, log);
    asides.push_back(store.asidePath());
  }
  // Three bad files within the same second get three names, each holding its own bytes.
  EXPECT_EQ(std::set<std::string>(asides.begin(), asides.end()).size(), 3u);
  EXPECT_EQ(AsideFiles(dir.path()).size(), 3u);
  for (int round = 0; round < 3; ++round) {
    // "garbage number " is 15 characters and the round is one digit, so the first 16 characters
    // are exactly the mark.
    EXPECT_EQ(ReadFile(asides[round]).substr(0, 16), "garbage number " + std::to_string(round));
  }
}

TEST(SqliteStoreFile, AStaleLogOfABadFileGoesAsideWithItAndIsNotReplayedIntoTheFreshStore) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  // A store killed with its last commits still in the write-ahead log.
  RunInChild([&](int) {
    Log log;
    SqliteStore store(path, log);
    for (int i = 0; i < 20; ++i) store.SetInt("Old" + std::to_string(i), i + 100);
    // SIGKILL gives the store's destructor no chance to run, so the log is not merged into the
    // main file and stays on disk.
    kill(getpid(), SIGKILL);
  });
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
  WriteFile(path, std::string(8192, '\0'));  // the main file is lost, its log is not
  Log log;
  SqliteStore store(path, log);
  ASSERT_FALSE(store.asidePath().empty());
  // SQLite finds a log by the name of its database. One left beside save.db could be applied to
  // the fresh file, so it has to move along with the bad one.
  EXPECT_TRUE(std::filesystem::exists(store.asidePath() + "-wal"));
  // The killed store had set Old3 to 103.
  EXPECT_EQ(store.GetInt("Old3"), 0);
  store.SetInt("New", 1);
  EXPECT_TRUE(store.writable());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SqliteStoreFile, AnUnusablePlaceKeepsValuesForTheSessionWithOneLogLine) {
  TempDir dir;
  WriteFile(dir.path() + "/blocker", "a file where a folder should be");
  // No folder can be made beneath a regular file, not even by root, so the failure does not depend
  // on who runs the tests.
  const std::string path = dir.path() + "/blocker/busline/save.db";
  Log log;
  SqliteStore store(path, log);
  EXPECT_FALSE(store.writable());
  store.SetInt("TotalCoins", 77);
  store.SetFloat("MusicVolume", 0.3f);
  EXPECT_EQ(store.GetInt("TotalCoins"), 77);
  // The default of 1 differs from the value set, so a lost value would show.
  EXPECT_EQ(store.GetFloat("MusicVolume", 1), 0.3f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
}

TEST(SqliteStoreFile, AFolderOrDeviceGivenAsTheFileIsLeftAloneAndTheSessionRunsInMemory) {
  TempDir dir;
  const std::string folder = dir.path() + "/save.db";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  test::WriteFile(folder + "/keep.txt", "mine");
  for (const std::string& path : {folder, std::string("/dev/null")}) {
    Log log;
    SqliteStore store(path, log);
    EXPECT_FALSE(store.writable());
    // An empty aside path means that nothing was renamed. That matters most for /dev/null, which
    // root would be able to move away.
    EXPECT_TRUE(store.asidePath().empty());
    store.SetInt("TotalCoins", 3);
    EXPECT_EQ(store.GetInt("TotalCoins"), 3);
    ASSERT_EQ(log.lines().size(), 1u) << path;
    EXPECT_NE(log.lines()[0].find("is not a regular file"), std::string::npos) << log.lines()[0];
  }
  EXPECT_EQ(ReadFile(folder + "/keep.txt"), "mine");
  EXPECT_TRUE(AsideFiles(dir.path()).empty());
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Still a character device, so it was not replaced by a regular file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Read-only files. The tests run as root, for whom permission bits mean nothing, so the child
// gives up root first; the bits then hold as they would for a player.
struct ReadOnlyCase {
  const char* name;
  mode_t fileMode;
  // The folder's mode matters as well as the file's, since WAL mode needs to create its companion
  // files beside the database.
  mode_t dirMode;
};

class SqliteStoreReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(SqliteStoreReadOnly, KeepsTheStoredValuesAndTheSessionsChangesWithoutTouchingTheFile) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  {
    Log log;
    SqliteStore store(path, log);
    store.SetInt("TotalCoins", 500);
    store.SetFloat("SoundVolume", 0.75f);
  }
  // Read after the store has closed, so the bytes are settled and the comparison at the end shows
  // whether the child changed anything.
  const std::string before = ReadFile(path);
  ASSERT_EQ(chmod(path.c_str(), GetParam().fileMode), 0);
  // mkdtemp makes the folder with mode 0700. Without this change a child running under another
  // user id could not even enter it.
  ASSERT_EQ(chmod(dir.path().c_str(), GetParam().dirMode), 0);

  const std::string report = RunInChild([&](int out) {
    if (geteuid() == 0) {
      // The order matters: after setuid the process may no longer change its groups. When the
      // tests already run as an ordinary user, this step is skipped.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        WriteAll(out, "could not drop root");
        _exit(1);
      }
    }
    Log log;
    SqliteStore store(path, log);
    // A failed EXPECT in the child would be recorded only in its copy of memory, so the child
    // writes name=value lines and the parent checks them.
    std::string r;
    r += "writable=" + std::to_string(store.writable()) + "\n";
    r += "aside=" + store.asidePath() + "\n";
    r += "coins=" + std::to_string(store.GetInt("TotalCoins")) + "\n";
    r += "volume=" + std::to_string(store.GetFloat("SoundVolume", -1)) + "\n";
    store.SetInt("TotalCoins", 501);
    store.SetFloat("SoundVolume", 0.25f);
    store.SetInt("NewKey", 9);
    r += "coinsAfter=" + std::to_string(store.GetInt("TotalCoins")) + "\n";
    r += "volumeAfter=" + std::to_string(store.GetFloat("SoundVolume", -1)) + "\n";
    r += "newAfter=" + std::to_string(store.GetInt("NewKey")) + "\n";
    r += "saveFailures=" +
         std::to_string(
             std::count_if(log.lines().begin(), log.lines().end(),
                           [](auto& l) { return l.find("could not save") != std::string::npos; })) +
         "\n";
    for (const auto& l : log.lines()) r += "log: " + l + "\n";
    WriteAll(out, r);
  });
  // Gives the owner full access again before the comparison and the last store below.
  chmod(dir.path().c_str(), 0700);
  chmod(path.c_str(), 0600);

  EXPECT_NE(report.find("writable=0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("aside=\n"), std::string::npos) << report;
  EXPECT_NE(report.find("coins=500\n"), std::string::npos) << report;
  // std::to_string prints a float with six decimals, hence 0.750000 for 0.75.
  EXPECT_NE(report.find("volume=0.750000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("coinsAfter=501\n"), std::string::npos) << report;
  EXPECT_NE(report.find("volumeAfter=0.250000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("newAfter=9\n"), std::string::npos) << report;
  // The start-up line said changes stay in this session; no line per set.
  EXPECT_NE(report.find("saveFailures=0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("log: store: \"" + path + "\" can only be read"), std::string::npos)
      << report;
  EXPECT_EQ(ReadFile(path), before);
  Log log;
  SqliteStore store(path, log);
  // 500 and not 501: the child's change ended with its session.
  EXPECT_EQ(store.GetInt("TotalCoins"), 500);
}

INSTANTIATE_TEST_SUITE_P(
    Permissions, SqliteStoreReadOnly,
    ::testing::Values(ReadOnlyCase{"ReadOnlyFileInAnOpenFolder", 0444, 0777},
                      ReadOnlyCase{"ReadOnlyFileInAReadOnlyFolder", 0444, 0555},
                      ReadOnlyCase{"WritableFileInAReadOnlyFolder", 0666, 0555}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
      return std::string(info.param.name);
    });

TEST(SqliteStoreFile, AWriteThatFailsIsReportedOnceAndRetriedUntilItLands) {
  TempDir dir;
  const std::string path = dir.path() + "/save.db";
  {
    Log log;
    SqliteStore store(path, log);
    store.SetInt("TotalCoins", 100);
  }
  const std::string report = RunInChild([&](int out) {
    Log log;
    // Opened before the limit is set, so opening succeeds and only later writes fail.
    SqliteStore store(path, log);
    // A tiny file-size limit stands in for a full disk: the log cannot grow.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Growing a file past 1024 bytes now fails with an error, because the ignored SIGXFSZ no
    // longer ends the process. Only the soft limit is lowered, so the process may raise it again
    // later.
    tiny.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &tiny);
    store.SetInt("TotalCoins", 150);
    std::string reason;
    std::string r = "flushed=" + std::to_string(store.Flush(reason)) + "\n";
    // The value set must be readable even though it could not be saved.
    r += "during=" + std::to_string(store.GetInt("TotalCoins")) + "\n";
    r += "notice=" + store.UnsavedNotice() + "\n";
    store.SetInt("TotalCoins", 160);  // a newer value while the older one waits
    store.EndFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a retry or two, failing
    store.EndFrame();
    // Several attempts have failed by now, yet one line is expected: failures are logged once per
    // outage, not once per attempt.
    r += "lines=" + std::to_string(log.lines().size()) + "\n";
    for (const auto& l : log.lines()) r += "log: " + l + "\n";
    setrlimit(RLIMIT_FSIZE, &old);  // space again: the waiting values land
    // A key first set after the outage has to be saved along with the one that was waiting.
    store.SetInt("Mode", 3);
    r += "flushedAfter=" + std::to_string(store.Flush(reason)) + "\n";
    r += "noticeAfter=" + store.UnsavedNotice() + "\n";
    r += "linesAfter=" + std::to_string(log.lines().size()) + "\n";
    WriteAll(out, r);
  });
  EXPECT_NE(report.find("flushed=0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("during=150\n"), std::string::npos) << report;
  EXPECT_NE(report.find("notice=Progress not saved: "), std::string::npos) << report;
  EXPECT_NE(report.find("lines=1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("log: store: could not save \"TotalCoins\" to \"" + path + "\""),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("flushedAfter=1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("noticeAfter=\n"), std::string::npos) << report;
  // One line for the failure, and one more by the time the second flush has succeeded.
  EXPECT_NE(report.find("linesAfter=2\n"), std::string::npos) << report;
  Log log;
  SqliteStore store(path, log);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(store.GetInt("TotalCoins"), 160);  // the newest value, not the first that failed
  EXPECT_EQ(store.GetInt("Mode"), 3);
}

// --- where the file lives

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because a later setenv may invalidate the pointer from getenv.
    // `had_` tells a variable that was unset from one that was set but empty.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    // A null value means that the variable must be absent while this object lives.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the callers pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(DefaultStorePath, FollowsXdgDataHomeThenHome) {
  struct Row {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // A trailing slash must not be doubled. An unset, empty or relative XDG_DATA_HOME falls back to
  // the folder under HOME.
  const std::vector<Row> rows = {
      {"/data/me", "/home/me", "/data/me/busline/save.db"},
      {"/data/me/", "/home/me", "/data/me/busline/save.db"},
      {nullptr, "/home/me", "/home/me/.local/share/busline/save.db"},
      {"", "/home/me", "/home/me/.local/share/busline/save.db"},
      {"relative/dir", "/home/me", "/home/me/.local/share/busline/save.db"},
  };
  for (const Row& r : rows) {
    // Both guards last for one row and restore the variables at its end, so rows do not affect
    // each other.
    ScopedEnv xdg("XDG_DATA_HOME", r.xdg);
    ScopedEnv home("HOME", r.home);
    EXPECT_EQ(DefaultStorePath(), r.expected) << (r.xdg ? r.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace bl::rt
