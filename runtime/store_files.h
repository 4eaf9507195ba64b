#pragma once
// File-level care for store files, for tools that copy or replace a whole store.
#include <string>

namespace bl::rt {

// Folds everything a store file's write-ahead log holds into the file itself and removes the
// log, so the file alone is the whole store. False (with the reason) when that cannot be done,
// for instance while a game has the store open.
bool SettleStoreFile(const std::string& path, std::string& error);

// The advisory lock a game holds on its store while it plays (a `.lock` file beside it), so
// that whatever else would write the store can tell a game has it.
class StoreLock {
 public:
  enum class Result { Taken, HeldElsewhere, Failed };
  StoreLock() = default;
  ~StoreLock() { Release(); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  // Tries for `waitMs` (0: once). On Failed/HeldElsewhere, `reason` says why.
  Result Take(const std::string& storePath, int waitMs, std::string& reason);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace bl::rt
