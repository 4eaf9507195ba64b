/*
 * Stands between SQLite and the real file layer: Open puts a small header in front of the real
 * layer's file object, and later calls on that file go through the header to the real one. Reads,
 * writes, syncs and both kinds of lock request first ask Fault, which counts the call and decides
 * from the slot armed for that kind whether it fails, kills the process or goes on. The other file
 * calls pass straight through. The callbacks are static and find the slots through one shared
 * pointer, so just one FaultVfs may live at a time. Create it before the database is opened and
 * close the database before it is destroyed, since a connection keeps using the layer it was
 * opened with.
 */
#pragma once
// A SQLite file layer that fails the Nth read, write, sync or lock, for the store's tests. It
// wraps the default layer and becomes the default itself while it lives, so the store under
// test uses it without knowing.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace bl::test {

class FaultVfs {
 public:
  enum class Op { Read, Write, Sync, Lock, ShmLock, Count };  // ShmLock: the WAL's locks

  FaultVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    if (!real_) throw std::runtime_error("no default SQLite file layer");
    // The copy inherits the real layer's other entry points, such as deleting files and random
    // numbers; only the fields set below differ.
    vfs_ = *real_;
    vfs_.zName = "bl-fault";
    // SQLite allocates this many bytes for each file it opens, so the size must cover the header
    // plus the real layer's own state.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pNext = nullptr;
    vfs_.xOpen = &Open;
    instance_ = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering an already known layer again with 1 just makes it the default once more.
    sqlite3_vfs_register(real_, 1);
    instance_ = nullptr;
  }
  // SQLite holds the address of vfs_ and instance_ points at this object, so a copy would not be
  // the layer in use.
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // A code for Arm: the process kills itself instead of failing, before the operation runs or,
  // with kKillAfter, right after it.
  static constexpr int kKillBefore = -1;
  // Negative, while SQLite's error codes are positive: Write and Sync test for a fault above zero,
  // so this value lets the real operation run first.
  static constexpr int kKillAfter = -2;

  // Fails the `nth` operation of `op` from now on (1 = the next one) with `code`; `sticky`
  // keeps failing every later one too, as a dead disk would.
  void Arm(Op op, int nth, int code, bool sticky = false) {
    Slot& s = slots_[static_cast<int>(op)];
    // Counting restarts, so `nth` is relative to this call: after seven writes, arming with 2 hits
    // the ninth write overall.
    s.seen = 0;
    s.failAt = nth;
    s.code = code;
    s.sticky = sticky;
    s.failed = 0;
  }
  void Disarm() {
    // Zero never matches in Fault. The counts stay readable after disarming.
    for (Slot& s : slots_) s.failAt = 0;
  }
  // Operations of `op` since it was last armed (or ever).
  int Seen(Op op) const { return slots_[static_cast<int>(op)].seen; }
  int Failed(Op op) const { return slots_[static_cast<int>(op)].failed; }
  void ResetCounts() {
    for (Slot& s : slots_) s.seen = 0, s.failed = 0;
  }

 private:
  struct Slot {
    // Atomic, so a test may arm or read a slot while the store works on another thread.
    std::atomic<int> seen{0};
    std::atomic<int> failAt{0};
    std::atomic<int> code{SQLITE_IOERR};
    std::atomic<bool> sticky{false};
    std::atomic<int> failed{0};
  };
  struct File {
    // Must stay the first member: SQLite passes a pointer to it, and the callbacks cast that back
    // to File.
    sqlite3_file base;
    sqlite3_file* real;  // follows this struct in the same allocation
  };

  // Returns SQLITE_OK to let the operation run. With failAt 3, calls 1 and 2 pass, 3 fails and 4
  // passes again; when sticky, 4 and later fail too. A code of 0 selects the caller's fallback.
  static int Fault(Op op, int fallback) {
    if (!instance_) return SQLITE_OK;
    Slot& s = instance_->slots_[static_cast<int>(op)];
    // Counted even when nothing is armed, so a first run can measure how many operations there are
    // to fail.
    const int n = ++s.seen;
    const int at = s.failAt;
    if (at > 0 && (n == at || (s.sticky && n > at))) {
      if (s.code == kKillBefore) kill(getpid(), SIGKILL);
      // Leaves before the failed count goes up, since the operation itself is still carried out.
      if (s.code == kKillAfter) return kKillAfter;
      ++s.failed;
      return s.code ? s.code.load() : fallback;
    }
    return SQLITE_OK;
  }
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    File* mine = reinterpret_cast<File*>(file);
    mine->real = reinterpret_cast<sqlite3_file*>(mine + 1);
    std::memset(mine->real, 0, static_cast<size_t>(instance_->real_->szOsFile));
    // SQLite closes a file after xOpen only if its methods are set, so they stay null until the
    // real open has succeeded.
    mine->base.pMethods = nullptr;
    // The real layer gets its own pointer rather than the wrapper SQLite passed in.
    sqlite3_vfs* real = instance_->real_;
    const int rc = real->xOpen(real, name, mine->real, flags, outFlags);
    if (rc == SQLITE_OK && mine->real->pMethods) mine->base.pMethods = &kMethods;
    return rc;
  }

  static int Close(sqlite3_file* f) {
    const int rc = Real(f)->pMethods->xClose(Real(f));
    return rc;
  }
  static int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    if (int rc = Fault(Op::Read, SQLITE_IOERR_READ)) return rc;
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
  }
  static int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    const int fault = Fault(Op::Write, SQLITE_IOERR_WRITE);
    if (fault > 0) return fault;
    const int rc = Real(f)->pMethods->xWrite(Real(f), buf, n, off);
    // The data has reached the operating system by now, so it outlives the process although no
    // sync followed.
    if (fault == kKillAfter) kill(getpid(), SIGKILL);
    return rc;
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) {
    const int fault = Fault(Op::Sync, SQLITE_IOERR_FSYNC);
    if (fault > 0) return fault;
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    if (fault == kKillAfter) kill(getpid(), SIGKILL);
    return rc;
  }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  }
  static int Lock(sqlite3_file* f, int level) {
    // The fallback looks like another connection holding the lock. Unlocking has its own callback
    // and is not counted.
    if (int rc = Fault(Op::Lock, SQLITE_BUSY)) return rc;
    return Real(f)->pMethods->xLock(Real(f), level);
  }
  static int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
  }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  }
  static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    // SQLite releases these locks through the same call with other flags, so releases count
    // towards `nth` as well.
    if (int rc = Fault(Op::ShmLock, SQLITE_BUSY)) return rc;
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
  static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
  }

  // Version 2: no memory-mapped reads, so every read passes through Read.
  static constexpr sqlite3_io_methods kMethods = {2,
                                                  &Close,
                                                  &Read,
                                                  &Write,
                                                  &Truncate,
                                                  &Sync,
                                                  &FileSize,
                                                  &Lock,
                                                  &Unlock,
                                                  &CheckReservedLock,
                                                  &FileControl,
                                                  &SectorSize,
                                                  &DeviceCharacteristics,
                                                  &ShmMap,
                                                  &ShmLock,
                                                  &ShmBarrier,
                                                  &ShmUnmap,
                                                  nullptr,
                                                  nullptr};

  static inline FaultVfs* instance_ = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  Slot slots_[static_cast<int>(Op::Count)];
};

}  // namespace bl::test
