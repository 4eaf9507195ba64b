/*
 * Two independent services for store files, both reporting failure as text rather than by
 * throwing. Settling opens its own short-lived SQLite connection and changes the journal mode. The
 * lock keeps a descriptor open on a neighbouring file and holds an exclusive flock through it.
 * Settling never takes that lock; it relies on SQLite refusing the change.
 */
#include "runtime/store_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace bl::rt {

bool SettleStoreFile(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  // Without the CREATE flag a wrong path fails here instead of leaving a new empty store behind.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 1000);
  // Leaving WAL mode checkpoints the whole log and deletes it; it fails while others use it.
  std::string mode;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) mode = reinterpret_cast<const char*>(text);
  }
  if (mode != "delete") error = "cannot settle " + path + ": " + sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return mode == "delete";
}

StoreLock::Result StoreLock::Take(const std::string& storePath, int waitMs, std::string& reason) {
  Release();
  const std::string lockPath = storePath + ".lock";
  const std::string quoted = "\"" + lockPath + "\"";
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  // flock needs no write access, so a lock file that can only be read still serves.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    reason = "cannot make its lock file " + quoted + ": " + std::strerror(errno);
    return Result::Failed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    reason = "its lock file " + quoted + " is not a regular file";
    return Result::Failed;
  }
  // The deadline is checked after an attempt, so a wait of 0 still tries once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Result::Taken;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      reason = "cannot lock " + quoted + ": " + std::strerror(errno);
      close(fd);
      return Result::Failed;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(fd);
  reason = "another game holds it";
  return Result::HeldElsewhere;
}

void StoreLock::Release() {
  // Closing the descriptor drops the lock; the file itself stays for the next holder.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace bl::rt
