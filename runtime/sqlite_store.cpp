#include "runtime/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/store_path.h"

namespace bl::rt {

namespace {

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

constexpr const char* kSetInt =
    "INSERT INTO ints(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kSetFloat =
    "INSERT INTO floats(key, bits) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET bits = excluded.bits";

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool FileExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

// Only these say the file itself is bad. Anything else (no permission, a full disk, an I/O
// error, another process holding a lock) says nothing about the file, which must then be left
// exactly where it is.
bool IsCorruption(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

std::string ErrorText(sqlite3* db, int rc) {
  if (db) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// One statement run to completion; rows are handed to `row` (which may be null).
template <class RowFn>
int Run(sqlite3* db, const char* sql, RowFn&& row) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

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
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
  if (errno == EEXIST) return EEXIST;
  if (FileExists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

SqliteStore::SqliteStore(std::string path, Log& log) : path_(std::move(path)), log_(log) { Open(); }

SqliteStore::~SqliteStore() { CloseDb(); }

void SqliteStore::CloseDb() {
  sqlite3_finalize(setInt_);
  sqlite3_finalize(setFloat_);
  setInt_ = setFloat_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  readOnly_ = false;
}

void SqliteStore::Open() {
  std::string error;
  if (path_.empty()) {
    log_.Write("store: no file given; values are kept for this session only");
    return;
  }
  if (!EnsureParentDirectory(path_, error)) {
    log_.Write("store: cannot use " + Quoted(path_) + " (" + error +
               "); values are kept for this session only");
    return;
  }
  std::string reason;
  if (FileExists(path_)) {
    Check check = Inspect(reason);
    if (check == Check::NotAFile) {
      // A folder or a device given by mistake is no store of ours: never move it.
      CloseDb();
      log_.Write("store: " + Quoted(path_) + " is not a regular file (" + reason +
                 "); it is left untouched and values are kept for this session only");
      return;
    }
    if (check == Check::Ok && PrepareWrites(reason)) return;
    if (check == Check::Unwritable) {
      CloseDb();
      std::string roReason;
      check = OpenReadOnly(roReason);
      if (check == Check::Ok && PrepareWrites(roReason)) {
        log_.Write("store: " + Quoted(path_) + " can only be read (" + reason +
                   "); changes are kept for this session only");
        return;
      }
      if (check != Check::Unusable) {
        // Not known to be bad, just out of reach now: leave it exactly as it is.
        CloseDb();
        ints_.clear();
        floats_.clear();
        log_.Write("store: cannot read " + Quoted(path_) + " (" + roReason +
                   "); it is left untouched and values are kept for this session only");
        return;
      }
      reason = roReason;
    }
    CloseDb();
    ints_.clear();
    floats_.clear();
    if (!MoveAside(error)) {
      log_.Write("store: " + Quoted(path_) + " is unusable (" + reason +
                 ") and could not be moved aside (" + error +
                 "); values are kept for this session only");
      return;
    }
    log_.Write("store: " + Quoted(path_) + " is unusable (" + reason + "); moved it to " +
               Quoted(asidePath_) + " and started a fresh store");
  }
  if (!CreateFresh(reason) || !PrepareWrites(reason)) {
    CloseDb();
    ints_.clear();
    floats_.clear();
    log_.Write("store: cannot create " + Quoted(path_) + " (" + reason +
               "); values are kept for this session only");
  }
}

SqliteStore::Check SqliteStore::Inspect(std::string& reason) {
  // Look at the bytes first: SQLite takes an empty file for an empty database and would
  // happily write over it.
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    reason = std::string("cannot be opened: ") + std::strerror(err);
    // A file we may never read is as good as lost to us; other failures may pass.
    return err == EACCES || err == EPERM || err == ELOOP ? Check::Unusable : Check::Unwritable;
  }
  struct stat st {};
  char header[16] = {};
  const bool statOk = fstat(fd, &st) == 0;
  const bool regular = statOk && S_ISREG(st.st_mode);
  const ssize_t got = regular ? pread(fd, header, sizeof header, 0) : -1;
  close(fd);
  if (!regular) {
    reason = statOk && S_ISDIR(st.st_mode) ? "a folder" : "a special file";
    return Check::NotAFile;
  }
  if (st.st_size == 0) {
    reason = "the file is empty";
    return Check::Unusable;
  }
  if (got != static_cast<ssize_t>(sizeof header) || st.st_size < 512 ||
      std::memcmp(header, "SQLite format 3", 16) != 0) {
    reason = "not a database file";
    return Check::Unusable;
  }

  int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) {
    reason = "no permission to write it";
    return Check::Unwritable;
  }
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unwritable;
  }
  sqlite3_busy_timeout(db_, 1000);

  std::string check;
  rc = Run(db_, "PRAGMA integrity_check", [&](sqlite3_stmt* s) {
    if (check.empty()) check = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  });
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unwritable;
  }
  if (check != "ok") {
    reason = "integrity check failed: " + check;
    return Check::Unusable;
  }
  bool empty = false;
  if (Check c = CheckSchema(reason, empty); c != Check::Ok) return c;
  if (empty) {
    // A database whose first commit never happened: nothing to lose, set it up in place.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return CreateFresh(reason) ? Check::Ok : Check::Unwritable;
  }
  if (Check c = LoadValues(reason); c != Check::Ok) return c;

  // Already WAL from creation; asking again is a no-op that also proves we may write.
  rc = Run(db_, "PRAGMA journal_mode=WAL", [](sqlite3_stmt*) {});
  if (rc == SQLITE_OK) rc = Exec(db_, "PRAGMA synchronous=FULL");
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return IsCorruption(rc) ? Check::Unusable : Check::Unwritable;
  }
  return Check::Ok;
}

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
    return IsCorruption(rc) ? Check::Unusable : Check::Unwritable;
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
    ints_.clear();
    floats_.clear();
    int rc = sqlite3_open_v2(name.c_str(), &db_,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | extraFlags, nullptr);
    readOnly_ = true;
    if (rc != SQLITE_OK) {
      reason = ErrorText(db_, rc);
      return IsCorruption(rc) ? Check::Unusable : Check::Unwritable;
    }
    sqlite3_busy_timeout(db_, 1000);
    bool empty = false;
    if (Check c = CheckSchema(reason, empty); c != Check::Ok || empty) return c;
    return LoadValues(reason);
  };
  Check c = tryOpen(path_, 0);
  if (c != Check::Unwritable) return c;
  // A WAL database in a folder we may not write cannot make its shared-memory file; nothing
  // writes it while we cannot either, so read it as it stands.
  std::string uri = "file:";
  for (unsigned char ch : path_) {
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
  if (c != Check::Ok) reason = first;
  return c;
}

bool SqliteStore::CreateFresh(std::string& reason) {
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return false;
  }
  sqlite3_busy_timeout(db_, 1000);
  std::string mode;
  rc = Run(db_, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) {
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  });
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return false;
  }
  if (mode != "wal") {
    log_.Write("store: " + Quoted(path_) + " runs in journal mode \"" + mode +
               "\" (write-ahead logging is not available here)");
  }
  if ((rc = Exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK ||
      (rc = Exec(db_, "BEGIN IMMEDIATE")) != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return false;
  }
  // Schema and version commit together, so a half-made file is never mistaken for a store.
  const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
  if ((rc = Exec(db_, kSchema)) != SQLITE_OK || (rc = Exec(db_, setVersion.c_str())) != SQLITE_OK ||
      (rc = Exec(db_, "COMMIT")) != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    Exec(db_, "ROLLBACK");
    return false;
  }
  return true;
}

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
      put(std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 0))),
          static_cast<int32_t>(v));
    });
    if (ok && rc != SQLITE_OK) {
      ok = false;
      result =
          IsCorruption(rc) || (rc & 0xff) == SQLITE_ERROR ? Check::Unusable : Check::Unwritable;
      reason = ErrorText(db_, rc);
    }
  };
  load("SELECT key, value FROM ints", [&](std::string k, int32_t v) { ints_[std::move(k)] = v; });
  load("SELECT key, bits FROM floats",
       [&](std::string k, int32_t bits) { floats_[std::move(k)] = std::bit_cast<float>(bits); });
  if (!ok) {
    ints_.clear();
    floats_.clear();
  }
  return result;
}

bool SqliteStore::PrepareWrites(std::string& reason) {
  int rc = sqlite3_prepare_v3(db_, kSetInt, -1, SQLITE_PREPARE_PERSISTENT, &setInt_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v3(db_, kSetFloat, -1, SQLITE_PREPARE_PERSISTENT, &setFloat_, nullptr);
  if (rc != SQLITE_OK) {
    reason = ErrorText(db_, rc);
    return false;
  }
  return true;
}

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
      if (FileExists(path_ + suffix)) RenameNoReplace(path_ + suffix, aside + suffix);
    }
    unlink((path_ + "-shm").c_str());
    return true;
  }
  error = "no free name to move it to";
  return false;
}

int32_t SqliteStore::GetInt(std::string_view key) {
  auto it = ints_.find(key);
  return it == ints_.end() ? 0 : it->second;
}

float SqliteStore::GetFloat(std::string_view key, float fallback) {
  auto it = floats_.find(key);
  return it == floats_.end() ? fallback : it->second;
}

void SqliteStore::SetInt(std::string_view key, int32_t value) {
  // Kept first: a failed write still holds for the rest of the session.
  auto it = ints_.find(key);
  if (it == ints_.end())
    ints_.emplace(std::string(key), value);
  else
    it->second = value;
  Write(setInt_, key, value);
}

void SqliteStore::SetFloat(std::string_view key, float value) {
  auto it = floats_.find(key);
  if (it == floats_.end())
    floats_.emplace(std::string(key), value);
  else
    it->second = value;
  Write(setFloat_, key, std::bit_cast<int32_t>(value));
}

void SqliteStore::Write(sqlite3_stmt* stmt, std::string_view key, int32_t bits) {
  if (!stmt) return;  // no file this session; the start-up line said so
  // An empty view may carry a null pointer, which SQLite would bind as NULL.
  sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()),
                    SQLITE_STATIC);
  sqlite3_bind_int(stmt, 2, bits);
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    log_.Write("store: could not save " + Quoted(key) + " to " + Quoted(path_) + " (" +
               sqlite3_errmsg(db_) + "); the value is kept for this session only");
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

std::vector<StoreEntry> SqliteStore::ListAll() const {
  std::vector<StoreEntry> out;
  out.reserve(ints_.size() + floats_.size());
  for (const auto& [k, v] : ints_) out.push_back({k, StoreEntry::Type::Int, v, 0});
  for (const auto& [k, v] : floats_) out.push_back({k, StoreEntry::Type::Float, 0, v});
  std::stable_sort(out.begin(), out.end(),
                   [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
  return out;
}

}  // namespace bl::rt
