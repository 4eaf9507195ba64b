#pragma once
// Progress a player can carry: the whole store as a versioned JSON text, and back.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bl::app {

inline constexpr int kProgressFormatVersion = 1;

struct Progress {
  std::map<std::string, int32_t> ints;
  std::map<std::string, uint32_t> floatBits;  // bit patterns, so every float comes back exactly
};

// Sorted keys and fixed formatting: the same progress always gives the same text.
std::string ProgressToJson(const Progress& p);
// Checks the format, the version and every key, type and range; nothing on the first fault,
// with `error` naming it.
std::optional<Progress> ProgressFromJson(std::string_view text, std::string& error);

// Whether a key may hold this value; empty when it may, else why not.
std::string CheckIntKey(std::string_view key, int64_t value);
std::string CheckFloatKey(std::string_view key, float value);

// `store export FILE` and `store import FILE` on the store at `storePath`. Exit codes: 0 done,
// 1 the store or the file could not be read or written, 2 a bad file (nothing changed), 4 import
// only: a game has the store (nothing changed).
int ExportProgress(const std::string& storePath, const std::string& file, std::ostream& out,
                   std::ostream& err);
int ImportProgress(const std::string& storePath, const std::string& file, std::ostream& out,
                   std::ostream& err);

}  // namespace bl::app
