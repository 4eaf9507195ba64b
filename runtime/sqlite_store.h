#pragma once
// The game's saved store: one SQLite file, every set committed (and synced) before it returns.
//
// Ints and floats sit in two tables, so an int and a float under one key never meet. Floats are
// kept as their 32-bit pattern, so every value (±0, ±inf, NaN payloads, denormals) reads back
// bit for bit. A file that is unusable at start-up is renamed aside (never deleted, never
// overwriting an earlier one) and a fresh store starts; a write that fails is logged and the
// value is still kept for the rest of the session.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"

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

class SqliteStore final : public Store {
 public:
  static constexpr int kSchemaVersion = 1;

  // Opens (or creates) the store at `path`, making its folder. Never throws: whatever goes
  // wrong is written to `log` and the store carries on in memory.
  SqliteStore(std::string path, Log& log);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int32_t GetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  float GetFloat(std::string_view key, float fallback) override;
  void SetFloat(std::string_view key, float value) override;

  // Every key with its type and value, sorted by key (an int before a float of the same key).
  std::vector<StoreEntry> ListAll() const;

  const std::string& path() const { return path_; }
  // Whether sets reach the file (false when it could only be opened read-only, or not at all).
  bool writable() const { return db_ != nullptr && !readOnly_; }
  // Where an unusable file found at start-up was moved; empty when none was.
  const std::string& asidePath() const { return asidePath_; }

 private:
  enum class Check { Ok, Unwritable, Unusable, NotAFile };
  void Open();
  Check Inspect(std::string& reason);
  Check CheckSchema(std::string& reason, bool& empty);
  Check OpenReadOnly(std::string& reason);
  bool CreateFresh(std::string& reason);
  Check LoadValues(std::string& reason);
  bool PrepareWrites(std::string& reason);
  bool MoveAside(std::string& error);
  void CloseDb();
  void Write(sqlite3_stmt* stmt, std::string_view key, int32_t bits);

  std::string path_;
  Log& log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* setInt_ = nullptr;
  sqlite3_stmt* setFloat_ = nullptr;
  bool readOnly_ = false;
  std::string asidePath_;
  std::map<std::string, int32_t, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;
};

}  // namespace bl::rt
