/*
 * Keeps a game's integer and float values by string key in one SQLite file, with a full copy in
 * memory that answers reads. Opening takes a lock, checks the file, loads it, and ends as
 * writable, read-only or memory only. Sets go to the memory copy and to an open batch; the end of
 * a frame seals that batch, and a single writer thread commits sealed batches and retries the
 * failed ones. The batches, counters and pending log lines are shared under one mutex, while the
 * connection belongs to the writer thread from its start until it is joined.
 */
#include "runtime/sqlite_store.h"

#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

#include "runtime/store_path.h"

namespace bl::rt {

namespace {

// Run once, inside CreateFresh's transaction. The CHECK clauses state the same type and 32-bit
// range rules that LoadValues tests on the way back in, so a change to one needs a change to the
// other.
constexpr const char* kSchema =
    "CREATE TABLE ints("
    " key TEXT PRIMARY KEY NOT NULL CHECK(typeof(key) = 'text'),"
    " value INTEGER NOT NULL"
    "  CHECK(typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    ") WITHOUT ROWID;"
    "CREATE TABLE floats("
    " key TEXT PRIMARY KEY NOT NULL CHECK(typeof(key) = 'text'),"
    " bits INTEGER NOT NULL"  // the float's 32-bit pattern, read as a signed int
    "  CHECK(typeof(bits) = 'integer' AND bits BETWEEN -2147483648 AND 2147483647)"
    ") WITHOUT ROWID;";

// Insert or overwrite in one statement, so Commit need not know whether a key is already stored.
// Commit binds the key as ?1 and the value as ?2, here and in kSetFloat.
constexpr const char* kSetInt =
    "INSERT INTO ints(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kSetFloat =
    "INSERT INTO floats(key, bits) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET bits = excluded.bits";

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Uses lstat, so a link counts as present even when its target is gone; the name is taken either
// way.
bool FileExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

// Only these say the file itself is bad. Anything else (no permission, a full disk, an I/O
// error, another process holding a lock) says nothing about the file, which must then be left
// exactly where it is.
bool IsCorruption(int rc) {
  // Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779
  // & 0xff gives 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// A failed sqlite3_open_v2 usually still hands back a handle, whose message is more specific than
// the generic text for the code. Call this before the handle is closed.
std::string ErrorText(sqlite3* db, int rc) {
  if (db) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// One statement run to completion; rows are handed to `row` (which may be null).
template <class RowFn>
int Run(sqlite3* db, const char* sql, RowFn&& row) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // A statement that failed to prepare is null, so there is nothing to finalize on this path.
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  // The result comes from the last step, not from finalize, and the statement is gone before the
  // caller goes on, so it cannot keep a later close from finishing.
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Unlike Run, which prepares only the first statement of its text, this runs all of them; kSchema
// holds two.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Gives the path, then ".corrupt-", the local time to the second and, from the second attempt on,
// the attempt number. Two files set aside within one second differ only by that number, such as a
// final "-1".
std::string AsideName(const std::string& path, int attempt) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string name = path + ".corrupt-" + stamp;
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name;
}

// Renames without ever replacing an existing file.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // The result is 0 or an errno value. EEXIST is the one callers look for: it means the name is
  // taken and another is worth trying.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
  if (errno == EEXIST) return EEXIST;
  if (FileExists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The file's first bytes, read through SQLite's own file layer (so a test's fault-injecting
// layer sees the read, and so closing it cannot drop locks another connection holds).
int ReadHeader(const std::string& path, char* out, int size) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return SQLITE_ERROR;
  // The VFS constructs its file object in memory the caller supplies, szOsFile bytes long, so this
  // buffer has to outlive the xClose call below.
  std::unique_ptr<char[]> mem(new char[static_cast<size_t>(vfs->szOsFile)]());
  auto* file = reinterpret_cast<sqlite3_file*>(mem.get());
  int outFlags = 0;
  int rc =
      vfs->xOpen(vfs, path.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &outFlags);
  if (rc != SQLITE_OK) return rc;
  rc = file->pMethods->xRead(file, out, size, 0);
  // Closed whatever the read returned; the read's own code is the one passed on, including
  // SQLITE_IOERR_SHORT_READ for a file shorter than the request.
  file->pMethods->xClose(file);
  return rc;
}

// What a failed write tells the player.
std::string Problem(int rc) {
  // Masking folds extended codes into their family: a failed fsync is 1034, and 1034 & 0xff is 10,
  // SQLITE_IOERR, so the text is "write error".
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return "disk full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the file is locked";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return "the file cannot be written";
    case SQLITE_IOERR:
      return "write error";
    default:
      return sqlite3_errstr(rc);
  }
}

// A rename survives a power cut only once the folder holding the name is synced. "save.db" syncs
// ".", "/save.db" syncs "/" and "/a/save.db" syncs "/a". This is best effort: a failure is not
// reported, as the rename itself has already happened.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The empty suffix stands for the file itself. Names that do not exist are passed over, as the
// result of unlink is not looked at.
void RemoveWithLogs(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

constexpr auto kStaleFrame = std::chrono::milliseconds(40);  // sets without a frame end
// How long SQLite keeps trying on a locked database before it returns SQLITE_BUSY; set anew on
// each connection, since it is not stored in the file.
constexpr int kBusyMs = 1000;

}  // namespace

SqliteStore::SqliteStore(std::string path, Log& log)
    : SqliteStore(std::move(path), log, Options{}) {}

SqliteStore::SqliteStore(std::string path, Log& log, Options options)
    : path_(std::move(path)), log_(log), options_(options) {
  // The writer starts only after opening is finished, because from then on it uses the connection
  // without the mutex. SetInt, SetFloat, EndFrame and Flush take a joinable writer_ as the sign
  // that values can reach the file.
  Open();
  if (db_ && !readOnly_ && options_.access == Access::Play) {
    StartWriter();
  } else if (options_.access == Access::Play && !path_.empty()) {
    // What the window says once the game sets something it cannot keep.
    struct statvfs fs {};
    const size_t slash = path_.find_last_of('/');
    // The trailing slash is kept, so "/save.db" gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    offline_ = statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail == 0
                   ? "disk full"
                   : "the save file cannot be written";
  }
}

// The order matters: flush while the writer still runs, join it, write out the lines it left, and
// only then close the connection it was using. The lock goes last, so another process cannot take
// it while this one still has the database open.
SqliteStore::~SqliteStore() {
  if (writer_.joinable()) {
    std::string reason;
    if (!Flush(reason)) {
      size_t waiting = 0;
      {
        // The writer is still running here and may be moving values between batches, so counting
        // them needs the mutex.
        std::lock_guard lock(mutex_);
        waiting = sealed_.size() + open_.size();
      }
      lines_.push_back("store: " + std::to_string(waiting) + " value(s) could not be saved to " +
                       Quoted(path_) + " (" + reason + ") and are lost");
    }
    StopWriter();
  }
  DrainLines();
  CloseDb();
  lock_.Release();
}

// Statements are finalized before their connection is closed, and the pointers are cleared so that
// a second call does nothing. Loaded values stay; callers that must drop them call ForgetValues as
// well.
void SqliteStore::CloseDb() {
  sqlite3_finalize(setInt_);
  sqlite3_finalize(setFloat_);
  setInt_ = setFloat_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  readOnly_ = false;
}

void SqliteStore::ForgetValues() {
  ints_.clear();
  floats_.clear();
}

// Falls back to a session without a file. Values already loaded are dropped too, so the game
// starts from nothing and not from part of a file.
void SqliteStore::InMemory(const std::string& line) {
  CloseDb();
  ForgetValues();
  log_.Write(line);
}

// Needs a path that is not empty, since it looks at the first character; Open returns before this
// for an empty one. "saves/" leaves no name after the slash and is refused as a folder.
bool SqliteStore::CheckName(std::string& reason) const {
  const size_t slash = path_.find_last_of('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name.empty()) {
    reason = "it names a folder, not a file";
    return false;
  }
  if (name.size() > kMaxFileNameBytes) {
    reason = "its file name is " + std::to_string(name.size()) + " bytes long; at most " +
             std::to_string(kMaxFileNameBytes) + " fit with the files kept beside it";
    return false;
  }
  // SQLite works on the absolute path, with "-journal" and the like appended.
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t room = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  // A relative path is counted as SQLite will see it, with the working directory and one slash in
  // front: "save.db" in "/home/game" counts 7 + 10 + 1 = 18 bytes.
  size_t full = path_.size();
  if (path_[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) full += std::strlen(cwd) + 1;
  }
  if (full + 36 > room) {
    reason = "its full path is " + std::to_string(full) + " bytes long; at most " +
             std::to_string(room - 36) + " fit";
    return false;
  }
  return true;
}

// The checks run from harmless to lasting: name, file type, parent folder, lock, and only then the
// contents. Each early return leaves db_ null or read-only, which keeps the constructor from
// starting a writer.
void SqliteStore::Open() {
  const std::string forSession = "; values are kept for this session only";
  std::string reason;
  if (path_.empty()) {
    log_.Write("store: no file given" + forSession);
    return;
  }
  if (!CheckName(reason)) {
    log_.Write("store: cannot use " + Quoted(path_) + " (" + reason + ")" + forSession);
    return;
  }
  // Anything but a regular file (a FIFO would block the open forever) is refused before it is
  // opened at all, and never moved.
  struct stat st {};
  // lstat sees a link even if its target is missing, so a dangling link is not mistaken for a free
  // name. The stat below then follows it, and a link to a regular file is accepted.
  const bool exists = lstat(path_.c_str(), &st) == 0;
  if (exists) {
    const bool followed = stat(path_.c_str(), &st) == 0;
    if (!followed || !S_ISREG(st.st_mode)) {
      const std::string what = !followed              ? "a link to nothing that can be opened"
                               : S_ISDIR(st.st_mode)  ? "a folder"
                               : S_ISFIFO(st.st_mode) ? "a FIFO"
                               : S_ISSOCK(st.st_mode) ? "a socket"
                                                      : "a device or other special file";
      log_.Write("store: " + Quoted(path_) + " is not a regular file (" + what +
                 "); it is left untouched" + forSession);
      return;
    }
  }
  if (!EnsureParentDirectory(path_, reason)) {
    log_.Write("store: cannot use " + Quoted(path_) + " (" + reason + ")" + forSession);
    return;
  }
  // Only a game waits for the lock; a reader makes one attempt and otherwise reads without it.
  const int waitMs = options_.access == Access::Play ? options_.lockWaitMs : 0;
  if (!TakeLock(waitMs, reason)) {
    // Whoever holds it may be writing: read what is there, move and create nothing.
    if (options_.access == Access::Play && heldElsewhere_) {
      log_.Write("store: " + Quoted(path_) + " is in use by another game");
    } else if (options_.access == Access::Play) {
      log_.Write("store: " + Quoted(path_) + " can only be read (" + reason +
                 "); changes are kept for this session only");
    }
    // Creating a file needs the lock, so with no file and no lock the store stays in memory.
    if (!exists) return;
    std::string roReason;
    // OpenReadOnly loads the values itself, so on success there is nothing left to do and db_
    // stays open with readOnly_ set.
    if (OpenReadOnly(roReason) != Check::Ok) {
      InMemory("store: cannot read " + Quoted(path_) + " (" + roReason + "); it is left untouched" +
               forSession);
    }
    return;
  }
  if (exists) {
    OpenExisting();
  } else if (!CreateFresh(reason)) {
    InMemory("store: cannot create " + Quoted(path_) + " (" + reason + ")" + forSession);
  }
  if (options_.access == Access::Read)
    lock_.Release();  // a reader lets a game start while it prints
}

bool SqliteStore::TakeLock(int waitMs, std::string& reason) {
  const StoreLock::Result r = lock_.Take(path_, waitMs, reason);
  // Tells "another process has it" apart from "the lock could not be made", such as in a folder
  // that cannot be written; Open words its log line by this.
  heldElsewhere_ = r == StoreLock::Result::HeldElsewhere;
  return r == StoreLock::Result::Taken;
}

// Sorts the file into one of three outcomes. Fully usable keeps it open; readable but not writable
// keeps its values for this session; only a verdict of Unusable leads to moving it aside and
// starting afresh. A file that merely could not be read stays where it is.
void SqliteStore::OpenExisting() {
  const std::string forSession = "; values are kept for this session only";
  std::string reason;
  Check check = Check::Unreadable;
  // An I/O error says nothing about the file: look again before deciding anything.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The waits are 0, 40 and 80 ms, so a file that stays unreadable costs 120 ms of sleep before
    // the fallback.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40 * attempt));
    // Each attempt starts from no connection and no values, or rows from a half-finished load
    // would mix with the next one.
    CloseDb();
    ForgetValues();
    check = Inspect(reason);
    if (check != Check::Unreadable) break;
  }
  if (check == Check::Ok && options_.access == Access::Read) return;
  // After Inspect has returned through CreateFresh the statements already exist; PrepareWrites
  // finalizes the old ones first, so preparing again is harmless.
  if (check == Check::Ok && PrepareWrites(reason)) return;
  // The contents were good and only preparing the writes failed, so the file is treated as one to
  // read, not as damaged.
  if (check == Check::Ok) check = Check::Unreadable;
  if (check == Check::Unwritable || check == Check::Unreadable) {
    std::string roReason;
    const Check ro = OpenReadOnly(roReason);
    if (ro == Check::Ok) {
      if (options_.access == Access::Play)
        log_.Write("store: " + Quoted(path_) + " can only be read (" + reason +
                   "); changes are kept for this session only");
      return;
    }
    if (ro != Check::Unusable) {
      InMemory("store: cannot read " + Quoted(path_) + " (" + reason + "); it is left untouched" +
               forSession);
      return;
    }
    // The read-only attempt got far enough to find the file itself bad, so its reason replaces the
    // earlier one and the file is moved aside after all.
    reason = roReason;
  }
  // The connection has to be closed before the rename, or SQLite would go on using the old file
  // and its logs under names that now belong to something else.
  CloseDb();
  ForgetValues();
  std::string error;
  if (!MoveAside(error)) {
    log_.Write("store: " + Quoted(path_) + " is unusable (" + reason +
               ") and could not be moved aside (" + error + ")" + forSession);
    return;
  }
  log_.Write("store: " + Quoted(path_) + " is unusable (" + reason + "); moved it to " +
             Quoted(asidePath_) + " and started a fresh store");
  if (!CreateFresh(reason))
    InMemory("store: cannot create " + Quoted(path_) + " (" + reason + ")" + forSession);
}

SqliteStore::Check SqliteStore::CheckHeader(std::string& reason) {
  // Look at the bytes first: SQLite takes an empty file for an empty database and would
  // happily write over it.
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    reason = std::string("cannot be looked at: ") + std::strerror(errno);
    return Check::Unreadable;
  }
  if (st.st_size == 0) {
    reason = "the file is empty";
    return Check::Unusable;
  }
  // A 5-byte file fails the 16-byte read as a short read. A 100-byte file reads fine but is still
  // below 512 bytes, the smallest page SQLite has, so both end as too short.
  char header[16] = {};
  const int rc = ReadHeader(path_, header, sizeof header);
  if (rc == SQLITE_IOERR_SHORT_READ || (rc == SQLITE_OK && st.st_size < 512)) {
    reason = "not a database file (too short)";
    return Check::Unusable;
  }
  if (rc != SQLITE_OK) {
    // No permission to read, or an I/O error: the file may be perfectly good.
    reason = std::string("cannot be read: ") + sqlite3_errstr(rc);
    if (errno == EACCES || errno == EPERM) reason = "no permission to read it";
    return Check::Unreadable;
  }
  // The text is 15 characters, and the sixteenth byte compared is its closing NUL, which is part
  // of SQLite's file signature.
  if (std::memcmp(header, "SQLite format 3", 16) != 0) {
    reason = "not a database file";
    return Check::Unusable;
  }
  return Check::Ok;
}

// Goes from cheap to costly: header bytes, open, integrity check, schema, values, then write
// access. Ok means the values are loaded; in Play mode it also means the connection is set up for
// writing.
SqliteStore::Check SqliteStore::Inspect(std::string& reason) {
  if (Check c = CheckHeader(reason); c != Check::Ok) return c;
  const int flags = options_.access == Access::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite quietly opens a write-protected file read-only even when asked for read and write, so a
  // successful open alone proves nothing about writing.
  if (rc == SQLITE_OK && options_.access == Access::Play && sqlite3_db_readonly(db_, "main") == 1) {
    reason = "no permission to write it";
    return Check::Unwritable;
  }
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unreadable;
  }
  sqlite3_busy_timeout(db_, kBusyMs);
  sqlite3_extended_result_codes(db_, 1);

  std::string check;
  bool ioError = false;
  rc = Run(db_, "PRAGMA integrity_check", [&](sqlite3_stmt* s) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const std::string line = text ? text : "";
    // A page that could not be read is an I/O error, not damage.
    if (line.find("unable to get the page") != std::string::npos) ioError = true;
    // A sound database answers with the single row "ok". A damaged one may give many rows, and the
    // first is enough for the log.
    if (check.empty()) check = line;
  });
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unreadable;
  }
  if (ioError) {
    reason = "a read failed: " + check;
    return Check::Unreadable;
  }
  if (check != "ok") {
    reason = "integrity check failed: " + check;
    return Check::Unusable;
  }
  bool empty = false;
  if (Check c = CheckSchema(reason, empty); c != Check::Ok) return c;
  if (empty) {
    if (options_.access == Access::Read) return Check::Ok;
    // A database whose first commit never happened: nothing to lose, set it up afresh.
    CloseDb();
    // CreateFresh renames a new file over this one and leaves it open. If it fails the answer is
    // Unreadable and not Unusable, so the file is not set aside as damaged.
    return CreateFresh(reason) ? Check::Ok : Check::Unreadable;
  }
  if (Check c = LoadValues(reason); c != Check::Ok) return c;
  if (options_.access == Access::Read) return Check::Ok;
  return OpenForWriting(reason);
}

// The journal mode is stored in the file, but the synchronous setting belongs to the connection,
// which is why Reconnect has to set it again.
SqliteStore::Check SqliteStore::OpenForWriting(std::string& reason) {
  // Already WAL from creation; asking again is a no-op that also proves we may write.
  int rc = Run(db_, "PRAGMA journal_mode=WAL", [](sqlite3_stmt*) {});
  if (rc == SQLITE_OK) rc = Exec(db_, "PRAGMA synchronous=FULL");
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    if (IsCorruption(rc)) return Check::Unusable;
    const int primary = rc & 0xff;
    // These three codes speak of permission, so retrying is pointless: OpenExisting leaves its
    // loop at once for Unwritable but looks again for Unreadable.
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM
               ? Check::Unwritable
               : Check::Unreadable;
  }
  return Check::Ok;
}

// Reads the version number and the count of schema objects. Both being 0 marks a database that was
// never set up, reported through `empty` with Ok; anything else must carry exactly kSchemaVersion.
SqliteStore::Check SqliteStore::CheckSchema(std::string& reason, bool& empty) {
  int version = -1;
  int objects = -1;
  int rc =
      Run(db_, "PRAGMA user_version", [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
  if (rc == SQLITE_OK) {
    rc = Run(db_, "SELECT count(*) FROM sqlite_schema",
             [&](sqlite3_stmt* s) { objects = sqlite3_column_int(s, 0); });
  }
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unreadable;
  }
  empty = version == 0 && objects == 0;
  if (!empty && version != kSchemaVersion) {
    reason = "schema version " + std::to_string(version) + ", expected " +
             std::to_string(kSchemaVersion);
    return Check::Unusable;
  }
  return Check::Ok;
}

SqliteStore::Check SqliteStore::OpenReadOnly(std::string& reason) {
  auto tryOpen = [&](const std::string& name, int extraFlags) {
    CloseDb();
    ForgetValues();
    int rc = sqlite3_open_v2(name.c_str(), &db_,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | extraFlags, nullptr);
    // Set after CloseDb, which clears it. The constructor reads it to decide against a writer, and
    // CloseDb resets it for a later writable open.
    readOnly_ = true;
    if (rc != SQLITE_OK) {
      reason = ErrorText(db_, rc);
      return IsCorruption(rc) ? Check::Unusable : Check::Unreadable;
    }
    sqlite3_busy_timeout(db_, kBusyMs);
    bool empty = false;
    // An empty database is Ok here with no values loaded, as it has no tables to select from.
    if (Check c = CheckSchema(reason, empty); c != Check::Ok || empty) return c;
    return LoadValues(reason);
  };
  Check c = tryOpen(path_, 0);
  // Ok and Unusable are both final answers. Only a failure to read is worth the second way in.
  if (c != Check::Unreadable) return c;
  // A WAL database in a folder we may not write cannot make its shared-memory file; nothing
  // writes it while we cannot either, so read it as it stands.
  std::string uri = "file:";
  for (unsigned char ch : path_) {
    // These characters have a meaning in a URI or cannot stand in one, so they are written as
    // percent codes: "a?b" becomes "a%3Fb", and SQLite decodes it back to the real name.
    if (ch == '%' || ch == '?' || ch == '#' || ch < 0x20) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", ch);
      uri += buf;
    } else {
      uri += static_cast<char>(ch);
    }
  }
  uri += "?immutable=1";
  const std::string first = reason;
  c = tryOpen(uri, SQLITE_OPEN_URI);
  if (c != Check::Ok) {
    // The plain open's message is kept, since it describes the ordinary way to the file and not
    // the fallback.
    reason = first;
    CloseDb();
    ForgetValues();
  }
  return c;
}

bool SqliteStore::CreateFresh(std::string& reason) {
  // Made complete under another name and renamed into place, so a full disk or a kill leaves
  // either no file or a whole one, never an empty file a later start would take for damage.
  CloseDb();
  const std::string fresh = path_ + "-new";
  RemoveWithLogs(fresh);  // only ever a half-made store of our own
  sqlite3* db = nullptr;
  auto fail = [&](int rc) {
    reason = ErrorText(db, rc);
    if (db) sqlite3_close_v2(db);
    RemoveWithLogs(fresh);
    return false;
  };
  int rc =
      sqlite3_open_v2(fresh.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_busy_timeout(db, kBusyMs);
  const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
  // Tables and version number are committed together, so no file can have one without the other.
  // The journal mode is changed afterwards because SQLite cannot switch to WAL inside a
  // transaction.
  if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK ||
      (rc = Exec(db, "BEGIN IMMEDIATE")) != SQLITE_OK || (rc = Exec(db, kSchema)) != SQLITE_OK ||
      (rc = Exec(db, setVersion.c_str())) != SQLITE_OK || (rc = Exec(db, "COMMIT")) != SQLITE_OK)
    return fail(rc);
  std::string mode;
  rc = Run(db, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) {
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  });
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_close(db);
  db = nullptr;
  if (rc != SQLITE_OK) return fail(rc);
  // Closing the last connection normally folds the log into the main file and deletes it. If a log
  // remains, the main file may be incomplete, and since only that file is renamed, the whole
  // attempt counts as failed.
  if (access((fresh + "-wal").c_str(), F_OK) == 0) return fail(SQLITE_IOERR);
  // A log left without its file would be replayed into the new one: it goes aside first.
  if (FileExists(path_ + "-wal")) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (RenameNoReplace(path_ + "-wal", AsideName(path_, attempt) + "-wal") != EEXIST) break;
    }
  }
  // This index described the old log and means nothing to the new file.
  unlink((path_ + "-shm").c_str());
  // rename swaps the name in one step, so at each moment the path leads either to the old file or
  // to the complete new one.
  if (rename(fresh.c_str(), path_.c_str()) != 0) {
    reason = std::string("cannot put the new file in place: ") + std::strerror(errno);
    RemoveWithLogs(fresh);
    return false;
  }
  SyncFolderOf(path_);
  if (mode != "wal") {
    log_.Write("store: " + Quoted(path_) + " runs in journal mode \"" + mode +
               "\" (write-ahead logging is not available here)");
  }
  // Opened again under its final name, because SQLite derives the names of its logs from the path
  // it was given.
  rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    CloseDb();
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyMs);
  sqlite3_extended_result_codes(db_, 1);
  if (options_.access == Access::Read) return true;
  if (OpenForWriting(reason) != Check::Ok || !PrepareWrites(reason)) {
    CloseDb();
    return false;
  }
  return true;
}

// Fills both maps or neither: after a failure in either table the maps are cleared. Wrong types
// and out-of-range numbers make the file Unusable, even though kSchema forbids them, because the
// file may have been made with another schema.
SqliteStore::Check SqliteStore::LoadValues(std::string& reason) {
  bool ok = true;
  Check result = Check::Ok;
  auto load = [&](const char* sql, auto&& put) {
    if (!ok) return;
    int rc = Run(db_, sql, [&](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 0) != SQLITE_TEXT || sqlite3_column_type(s, 1) != SQLITE_INTEGER) {
        ok = false;
        result = Check::Unusable;
        reason = "a value of the wrong type";
        return;
      }
      const sqlite3_int64 v = sqlite3_column_int64(s, 1);
      if (v < INT32_MIN || v > INT32_MAX) {
        ok = false;
        result = Check::Unusable;
        reason = "a value out of range";
        return;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      // The length comes from sqlite3_column_bytes, so a key with a NUL inside is kept whole.
      put(std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 0))),
          static_cast<int32_t>(v));
    });
    if (ok && rc != SQLITE_OK) {
      ok = false;
      // A missing table is proof of a foreign file; anything else may pass.
      result =
          IsCorruption(rc) || (rc & 0xff) == SQLITE_ERROR ? Check::Unusable : Check::Unreadable;
      reason = ErrorText(db_, rc);
    }
  };
  load("SELECT key, value FROM ints", [&](std::string k, int32_t v) { ints_[std::move(k)] = v; });
  // The stored integer is the float's bit pattern, which brings back the exact value, -0.0 and NaN
  // included. 1.0 is stored as 1065353216 and -1.0, with its sign bit set, as -1082130432.
  load("SELECT key, bits FROM floats",
       [&](std::string k, int32_t bits) { floats_[std::move(k)] = std::bit_cast<float>(bits); });
  if (!ok) ForgetValues();
  return result;
}

bool SqliteStore::PrepareWrites(std::string& reason) {
  // Lets the method be called again on the same connection without leaking statements; finalizing
  // null does nothing.
  sqlite3_finalize(setInt_);
  sqlite3_finalize(setFloat_);
  setInt_ = setFloat_ = nullptr;
  // Kept for the life of the connection and reused by each Commit, which is what the persistent
  // flag tells SQLite.
  int rc = sqlite3_prepare_v3(db_, kSetInt, -1, SQLITE_PREPARE_PERSISTENT, &setInt_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v3(db_, kSetFloat, -1, SQLITE_PREPARE_PERSISTENT, &setFloat_, nullptr);
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return false;
  }
  return true;
}

// Tries up to 1000 names and stops at the first free one. Any error but a taken name ends the
// search, as another name would not help.
bool SqliteStore::MoveAside(std::string& error) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string aside = AsideName(path_, attempt);
    int err = RenameNoReplace(path_, aside);
    if (err == EEXIST) continue;
    if (err != 0) {
      error = std::strerror(err);
      return false;
    }
    asidePath_ = aside;
    // Its logs go with it (a stale log must never be replayed into the fresh file); the
    // shared-memory index is rebuilt from them, so it can go.
    for (const char* suffix : {"-wal", "-journal"}) {
      // The logs take the same new name plus their suffix, so SQLite can still pair them with the
      // file they belong to.
      if (FileExists(path_ + suffix)) RenameNoReplace(path_ + suffix, aside + suffix);
    }
    unlink((path_ + "-shm").c_str());
    SyncFolderOf(path_);
    return true;
  }
  error = "no free name to move it to";
  return false;
}

// A missing key reads as 0, the same as a stored 0. The lookup never touches the file or the
// mutex.
int32_t SqliteStore::GetInt(std::string_view key) {
  auto it = ints_.find(key);
  return it == ints_.end() ? 0 : it->second;
}

float SqliteStore::GetFloat(std::string_view key, float fallback) {
  auto it = floats_.find(key);
  return it == floats_.end() ? fallback : it->second;
}

namespace {
template <class Map, class V>
void Put(Map& map, std::string_view key, V value) {
  auto it = map.find(key);
  if (it == map.end())
    map.emplace(std::string(key), value);
  else
    it->second = value;
}
}  // namespace

void SqliteStore::SetInt(std::string_view key, int32_t value) {
  // The memory copy changes first, with or without a file, so a get right after a set sees the new
  // value.
  Put(ints_, key, value);
  if (!writer_.joinable()) {  // no file this session; the start-up line said so
    setOffline_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  // Timed from the first value of the batch, not the last; otherwise steady sets without a frame
  // end would keep pushing back the moment the writer picks them up.
  if (open_.empty()) openSince_ = std::chrono::steady_clock::now();
  Put(open_.ints, key, value);
}

void SqliteStore::SetFloat(std::string_view key, float value) {
  Put(floats_, key, value);
  if (!writer_.joinable()) {
    setOffline_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  if (open_.empty()) openSince_ = std::chrono::steady_clock::now();
  // Kept as bits from here to the table, so an unusual value such as NaN is not altered on the
  // way.
  Put(open_.floatBits, key, std::bit_cast<int32_t>(value));
}

namespace {
// Newer values (already in `into`) win over the older ones being put back.
void MergeOlder(std::map<std::string, int32_t, std::less<>>& into,
                std::map<std::string, int32_t, std::less<>>&& older) {
  // try_emplace leaves existing keys alone: if "lives" = 3 failed to save and 4 was set meanwhile,
  // 4 stays and the 3 is dropped.
  for (auto& [k, v] : older) into.try_emplace(k, v);
}
void MergeNewer(std::map<std::string, int32_t, std::less<>>& into,
                std::map<std::string, int32_t, std::less<>>& newer) {
  for (auto& [k, v] : newer) into.insert_or_assign(k, v);
  newer.clear();
}
}  // namespace

// Moves the frame's values to the sealed batch in one step under the mutex, so values set together
// in a frame normally reach the file in one transaction. Log lines from the writer are also
// written here, on the caller's thread.
void SqliteStore::EndFrame() {
  if (writer_.joinable()) {
    std::lock_guard lock(mutex_);
    if (!open_.empty()) {
      MergeNewer(sealed_.ints, open_.ints);
      MergeNewer(sealed_.floatBits, open_.floatBits);
      wake_.notify_one();
    }
  }
  DrainLines();
}

bool SqliteStore::WaitDurable() {
  std::string reason;
  return Flush(reason);
}

// Seals everything set so far and blocks until it is in the file or an attempt begun after this
// call has failed. On false, `reason` says why and the values stay queued for the writer to retry.
bool SqliteStore::Flush(std::string& reason) {
  if (!writer_.joinable()) {
    reason = db_ ? "the file can only be read" : "the store has no file";
    DrainLines();
    return false;
  }
  bool ok = false;
  {
    std::unique_lock lock(mutex_);
    MergeNewer(sealed_.ints, open_.ints);
    MergeNewer(sealed_.floatBits, open_.floatBits);
    // An attempt already running may not include the values just sealed, so its failure must not
    // end the wait. If attempt 4 is in flight, `after` is 4; its failure leaves 4 > 4 false, and
    // only a failed attempt 5 or later counts.
    const uint64_t after = attemptsStarted_;
    flushWanted_ = true;
    wake_.notify_one();
    landed_.wait(lock,
                 [&] { return (sealed_.empty() && !inFlight_) || lastFailedAttempt_ > after; });
    ok = sealed_.empty() && !inFlight_;
    if (!ok) reason = problem_;
  }
  DrainLines();
  return ok;
}

std::string SqliteStore::UnsavedNotice() const {
  // Without a writer the notice appears only once something has been set, since until then nothing
  // is at stake. With one, it lasts until a commit succeeds and clears problem_.
  if (!offline_.empty()) return setOffline_ ? "Progress not saved: " + offline_ : std::string();
  std::lock_guard lock(mutex_);
  return problem_.empty() ? std::string() : "Progress not saved: " + problem_;
}

void SqliteStore::DrainLines() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    // The lines are taken out under the mutex and written after it is released, so slow logging
    // does not hold up the writer thread.
    lines.swap(lines_);
  }
  for (const std::string& line : lines) log_.Write(line);
}

void SqliteStore::StartWriter() {
  writer_ = std::thread([this] { WriterLoop(); });
}

void SqliteStore::StopWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the writer cannot miss it between testing the flag and going to
    // sleep.
    stop_ = true;
    wake_.notify_one();
  }
  writer_.join();
}

// Holds the mutex except during disk work. Each turn gathers stale values, then either sleeps or
// takes the whole sealed batch, commits it and records the outcome for Flush and UnsavedNotice.
void SqliteStore::WriterLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  auto retryAt = Clock::now();
  auto backoff = std::chrono::milliseconds(100);
  bool finalTried = false;  // once stopping, one more attempt and no more
  bool needReconnect = false;
  for (;;) {
    const auto now = Clock::now();
    // Sets made outside frames (tools, tests) still land soon.
    if (!open_.empty() && now - openSince_ >= kStaleFrame) {
      MergeNewer(sealed_.ints, open_.ints);
      MergeNewer(sealed_.floatBits, open_.floatBits);
    }
    if (stop_ && !open_.empty()) {
      MergeNewer(sealed_.ints, open_.ints);
      MergeNewer(sealed_.floatBits, open_.floatBits);
    }
    // A flush or the first attempt after stopping skips the backoff; otherwise a failed batch
    // waits for retryAt. After a success retryAt already lies in the past, so new values go out at
    // once.
    const bool due = !sealed_.empty() && (flushWanted_ || (stop_ && !finalTried) || now >= retryAt);
    if (!due) {
      if (stop_) return;
      // SetInt and SetFloat do not wake this thread, so it must look by itself at least every 40
      // ms to find values left open without a frame end.
      auto until = now + kStaleFrame;
      if (!sealed_.empty() && retryAt < until) until = retryAt;
      if (!open_.empty() && openSince_ + kStaleFrame < until) until = openSince_ + kStaleFrame;
      wake_.wait_until(lock, until);
      continue;
    }
    flushWanted_ = false;
    // Copies the flag and does not just set true: an attempt begun before the stop request is not
    // the last one, so values sealed during it still get their turn.
    finalTried = stop_;
    Batch batch = std::move(sealed_);
    // A moved-from map has no promised contents, so the batch is replaced with a new one before
    // other threads can add to it.
    sealed_ = Batch{};
    inFlight_ = true;
    const uint64_t attempt = ++attemptsStarted_;
    // Commit may wait on a lock or on the disk. Released here, the mutex lets the game go on
    // setting values, which gather in open_ and sealed_ meanwhile.
    lock.unlock();
    if (needReconnect) Reconnect();
    needReconnect = false;
    const int rc = Commit(batch);
    lock.lock();
    inFlight_ = false;
    if (rc == SQLITE_OK) {
      if (!reported_.empty())
        lines_.push_back("store: the values that could not be saved are now in " + Quoted(path_));
      reported_.clear();
      problem_.clear();
      backoff = std::chrono::milliseconds(100);
    } else {
      problem_ = Problem(rc);
      auto report = [&](const std::string& key) {
        // Each key is logged once per run of failures, however many retries follow; the set is
        // cleared by the next success.
        if (reported_.insert(key).second)
          lines_.push_back("store: could not save " + Quoted(key) + " to " + Quoted(path_) + " (" +
                           sqlite3_errstr(rc) + "); retrying");
      };
      for (const auto& kv : batch.ints) report(kv.first);
      for (const auto& kv : batch.floatBits) report(kv.first);
      MergeOlder(sealed_.ints, std::move(batch.ints));
      MergeOlder(sealed_.floatBits, std::move(batch.floatBits));
      lastFailedAttempt_ = attempt;
      needReconnect = true;
      // The wait doubles after each failure up to a limit: 100, 200, 400, 800, 1600, then 2000 ms.
      // A success puts it back to 100.
      retryAt = Clock::now() + backoff;
      backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
    }
    landed_.notify_all();
  }
}

int SqliteStore::Reconnect() {
  // A connection that saw an I/O or lock error may stay wedged; a new one starts clean.
  sqlite3_finalize(setInt_);
  sqlite3_finalize(setFloat_);
  setInt_ = setFloat_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  // Opened without the create flag, so if the file has vanished this fails and does not quietly
  // make an empty database with no tables.
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_, kBusyMs);
    sqlite3_extended_result_codes(db_, 1);
    rc = Exec(db_, "PRAGMA synchronous=FULL");
  }
  std::string reason;
  // PrepareWrites only says whether it worked, so the code that Commit returns is fetched from the
  // connection.
  if (rc == SQLITE_OK && !PrepareWrites(reason)) rc = sqlite3_extended_errcode(db_);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(setInt_);
    sqlite3_finalize(setFloat_);
    setInt_ = setFloat_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  return rc;
}

// Writes the batch in one transaction, all or nothing, and returns an SQLite code. After a failure
// the caller still owns every value and merges them back.
int SqliteStore::Commit(const Batch& batch) {
  // Reached with no connection when the writer's own Reconnect has just failed; this gives it one
  // more chance before the batch counts as failed.
  if (!db_ || !setInt_) {
    if (int rc = Reconnect(); rc != SQLITE_OK) return rc;
  }
  int rc = Exec(db_, "BEGIN IMMEDIATE");
  auto put = [&](sqlite3_stmt* stmt, const std::string& key, int32_t bits) {
    // After the first error the remaining values are skipped, since the transaction is going to be
    // undone anyway.
    if (rc != SQLITE_OK) return;
    // SQLITE_STATIC means SQLite does not copy the key. That holds because the batch outlives the
    // step, and the binding is cleared before the next key.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, bits);
    const int step = sqlite3_step(stmt);
    if (step != SQLITE_DONE) rc = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  };
  for (const auto& [k, v] : batch.ints) put(setInt_, k, v);
  for (const auto& [k, v] : batch.floatBits) put(setFloat_, k, v);
  if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
  // Some errors, such as a full disk, can make SQLite roll back by itself, and a failed BEGIN
  // opens no transaction. Autocommit being off shows that one is still open and needs ending.
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
  return rc;
}

std::vector<StoreEntry> SqliteStore::ListAll() const {
  std::vector<StoreEntry> out;
  out.reserve(ints_.size() + floats_.size());
  for (const auto& [k, v] : ints_) out.push_back({k, StoreEntry::Type::Int, v, 0});
  for (const auto& [k, v] : floats_) out.push_back({k, StoreEntry::Type::Float, 0, v});
  // Integers and floats are separate tables, so one key can be in both. The stable sort keeps the
  // insertion order for equal keys, so the integer entry comes first.
  std::stable_sort(out.begin(), out.end(),
                   [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
  return out;
}

}  // namespace bl::rt
