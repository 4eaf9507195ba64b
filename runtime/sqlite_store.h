#pragma once
// The game's saved store: one SQLite file, held by one game at a time.
//
// Ints and floats sit in two tables, so an int and a float under one key never meet. Floats are
// kept as their 32-bit pattern, so every value (±0, ±inf, NaN payloads, denormals) reads back
// bit for bit. Sets return from memory; a writer thread commits each frame's sets in one
// transaction, synced, and retries a failed commit until it lands or the store closes.
//
// Only proven damage moves a file aside (renamed, never deleted, never overwriting an earlier
// one). A file that cannot be read or written just now (an I/O error, no permission, a lock) is
// left exactly where it is, and the session runs on it read-only or in memory.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "runtime/store_files.h"
#include "runtime/store_sync.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bl::rt {

struct StoreEntry {
  enum class Type { Int, Float };
  std::string key;
  Type type = Type::Int;
  int32_t intValue = 0;
  float floatValue = 0;
};

class SqliteStore final : public Store, public StoreSync {
 public:
  static constexpr int kSchemaVersion = 1;
  // Longest file name the store takes: its logs, lock and aside names must fit beside it.
  static constexpr size_t kMaxFileNameBytes = 219;

  enum class Access {
    Play,  // holds the store (an advisory lock beside the file) and writes to it
    Read,  // reads what is there, holds nothing and writes nothing
  };
  struct Options {
    Access access = Access::Play;
    int lockWaitMs = 300;  // how long Play waits for a store another process holds
  };

  // Opens (or creates) the store at `path`, making its folder. Never throws: whatever goes
  // wrong is written to `log` and the store carries on read-only or in memory.
  SqliteStore(std::string path, Log& log);
  SqliteStore(std::string path, Log& log, Options options);
  // Waits for the writer (one more attempt if the last one failed), then closes.
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int32_t GetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  float GetFloat(std::string_view key, float fallback) override;
  void SetFloat(std::string_view key, float value) override;

  void EndFrame() override;
  bool WaitDurable() override;
  std::string UnsavedNotice() const override;
  // WaitDurable, saying why when something could not be written.
  bool Flush(std::string& reason);

  // Every key with its type and value, sorted by key (an int before a float of the same key).
  std::vector<StoreEntry> ListAll() const;

  const std::string& path() const { return path_; }
  // Whether sets reach the file (false when read-only, held elsewhere, or not open at all).
  bool writable() const { return writer_.joinable(); }
  // Play: another game holds the store; this one reads it and writes nothing.
  bool heldElsewhere() const { return heldElsewhere_; }
  // Where an unusable file found at start-up was moved; empty when none was.
  const std::string& asidePath() const { return asidePath_; }

 private:
  // Unwritable: readable, not writable now (permissions); Unreadable: not proven bad, just out
  // of reach (an I/O error); Unusable: proven damage.
  enum class Check { Ok, Unwritable, Unreadable, Unusable, NotAFile };
  struct Batch {
    std::map<std::string, int32_t, std::less<>> ints;
    std::map<std::string, int32_t, std::less<>> floatBits;
    bool empty() const { return ints.empty() && floatBits.empty(); }
    size_t size() const { return ints.size() + floatBits.size(); }
  };

  void Open();
  bool CheckName(std::string& reason) const;
  bool TakeLock(int waitMs, std::string& reason);
  void OpenExisting();
  Check Inspect(std::string& reason);
  Check CheckHeader(std::string& reason);
  Check CheckSchema(std::string& reason, bool& empty);
  Check OpenReadOnly(std::string& reason);
  bool CreateFresh(std::string& reason);
  Check OpenForWriting(std::string& reason);
  Check LoadValues(std::string& reason);
  bool PrepareWrites(std::string& reason);
  bool MoveAside(std::string& error);
  void CloseDb();
  void ForgetValues();
  void InMemory(const std::string& line);
  void StartWriter();
  void StopWriter();
  void WriterLoop();
  int Commit(const Batch& batch);
  int Reconnect();
  void DrainLines();

  std::string path_;
  Log& log_;
  Options options_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* setInt_ = nullptr;
  sqlite3_stmt* setFloat_ = nullptr;
  StoreLock lock_;
  bool readOnly_ = false;
  bool heldElsewhere_ = false;
  std::string offline_;      // Play without a writable file: why, for the notice
  bool setOffline_ = false;  // a set since, kept in memory only
  std::string asidePath_;
  std::map<std::string, int32_t, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;

  // Shared with the writer thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;    // the writer: work, a flush, or stop
  std::condition_variable landed_;  // waiters: an attempt finished
  Batch open_;                      // this frame's sets
  Batch sealed_;                    // finished frames not yet in the file
  std::chrono::steady_clock::time_point openSince_;
  bool flushWanted_ = false;
  bool stop_ = false;
  bool inFlight_ = false;
  uint64_t attemptsStarted_ = 0;
  uint64_t lastFailedAttempt_ = 0;
  std::string problem_;  // why the last attempt failed; empty after a success
  std::set<std::string, std::less<>> reported_;  // keys whose failure has had its line
  std::vector<std::string> lines_;               // for the log, passed on by the game thread
  std::thread writer_;
};

}  // namespace bl::rt
