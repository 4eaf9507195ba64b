/*
 * Moves the player's progress between the SQLite store and a readable JSON file. Export reads
 * every entry into a Progress and writes it as text. Import parses and checks the text, builds a
 * new store beside the old one, reads it back, keeps a copy of the old store and only then renames
 * the new one into place. The key tables decide what an import accepts, and floats travel as bit
 * patterns so that they return unchanged.
 */
#include "app/store_transfer.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "runtime/sqlite_store.h"
#include "runtime/store_files.h"

namespace bl::app {

namespace {

using nlohmann::json;

constexpr const char* kFormatName = "busline-progress";
// 4 MiB, tested in ReadWholeFile before a buffer of the file's size is allocated.
constexpr uintmax_t kMaxFileBytes = 4u * 1024u * 1024u;

// Both ends are inclusive. They are 64-bit so that a number too large for the store can still be
// compared and refused.
struct IntRange {
  std::string_view key;
  int64_t lo, hi;
};

// Every int key the game keeps, with the values its writers produce.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
// A new int key must be added here as well. ExportProgress writes whatever the store holds, but
// ProgressFromJson refuses a whole file over one key that is not listed, so an export holding it
// could not be imported again.
constexpr IntRange kIntKeys[] = {
    {"TotalCoins", 0, kIntMax},
    {"SelectedBus", 0, 5},
    {"PlayerBus0", 0, 1},
    {"PlayerBus1", 0, 1},
    {"PlayerBus2", 0, 1},
    {"PlayerBus3", 0, 1},
    {"PlayerBus4", 0, 1},
    {"PlayerBus5", 0, 1},
    {"Truck0", 0, 1},
    {"Truck1", 0, 1},
    {"Truck2", 0, 1},
    {"Truck3", 0, 1},
    {"TruckSkin", 0, 3},
    {"TruckSeatNo", 0, 3},
    {"Mode", 0, 4},
    {"My_Level", 0, 6},
    {"Level", 0, 99},
    {"UnlockNight", 0, 6},
    {"UnlockAutumn", 0, 6},
    {"UnlockSnow", 0, 6},
    {"UnlockDay", 0, 6},
    {"UnlockCareer", 0, 99},
    {"UnlockAirport", 0, 99},
    {"UnlockCheckpoint", 0, 99},
    {"UnlockParking1", 0, 99},
    {"UnlockParking2", 0, 99},
    {"IsNextBtnClick", 0, 1},
    {"NextBtn", 0, 1},
    {"Sound", 0, 1},
    {"SoundSetting", 0, 1},
    {"QualityIndex", 0, 2},
    {"ControlIndex", 0, 2},
    {"AllGameoffer", 0, 1},
    {"Modesoffer", 0, 1},
    {"CustomeAd", 0, 1},
    {"CivilianNo", 0, 11},
    {"TunnelPlayerEnter", 0, 1},
    {"GhostRun", 0, 1},
};

// Float keys need the same upkeep. CheckFloatKey holds every one of them to 0 to 1, so a float
// with another range needs its own check there.
constexpr std::string_view kFloatKeys[] = {"SoundVolume", "MusicVolume"};

// Keeps leading zeros, since ParseHex insists on 8 digits. 1.0f has the bits 3f800000.
std::string Hex(uint32_t bits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", bits);
  return buf;
}

// Strict on purpose of matching Hex: exactly 8 digits, lower case, no prefix. Each digit shifts
// the earlier ones up by four bits, so after "3f" v is 3 * 16 + 15 = 63.
std::optional<uint32_t> ParseHex(const std::string& s) {
  if (s.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
  }
  return v;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot read " + path + " (not a file)";
    return false;
  }
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    error = "cannot read " + path + (ec ? "" : " (larger than any progress file)");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.assign(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that cannot be opened, or that has become shorter than the size just measured, fails
  // here, because read must deliver every requested byte.
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// Writes beside and renames, so the file is either the old one or the whole new one.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  // In the same folder as the target, so the rename stays within one file system.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Pushes the buffered bytes out before the stream is tested, so a full disk is noticed while
    // the old file is still untouched. The enclosing block then closes the stream before the
    // rename.
    out.flush();
    if (!out) {
      error = "cannot write " + path;
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

// The stamp is in UTC and counts whole seconds, so a second import within the same second gets
// "-1" added, then "-2", and no earlier backup is overwritten.
std::string BackupName(const std::string& storePath) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = storePath + ".before-import-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(name, ec); ++n) name = base + "-" + std::to_string(n);
  return name;
}

}  // namespace

// An empty string means the value is accepted; otherwise the text is the reason, ready to print.
// "Level" with 100 gives: "Level" must be from 0 to 99, not 100.
std::string CheckIntKey(std::string_view key, int64_t value) {
  for (const IntRange& r : kIntKeys) {
    if (r.key != key) continue;
    if (value < r.lo || value > r.hi)
      return "\"" + std::string(key) + "\" must be from " + std::to_string(r.lo) + " to " +
             std::to_string(r.hi) + ", not " + std::to_string(value);
    return {};
  }
  // Looked up only to give a better message when the key exists but has the other type.
  for (std::string_view f : kFloatKeys)
    if (f == key) return "\"" + std::string(key) + "\" holds a float, not an int";
  return "\"" + std::string(key) + "\" is not a key of this game";
}

std::string CheckFloatKey(std::string_view key, float value) {
  for (std::string_view f : kFloatKeys) {
    if (f != key) continue;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(value >= 0.0f && value <= 1.0f))
      return "\"" + std::string(key) + "\" must be a volume from 0 to 1";
    return {};
  }
  for (const IntRange& r : kIntKeys)
    if (r.key == key) return "\"" + std::string(key) + "\" holds an int, not a float";
  return "\"" + std::string(key) + "\" is not a key of this game";
}

// The inverse of ProgressFromJson. Both sections are written even when empty.
std::string ProgressToJson(const Progress& p) {
  json doc = json::object();
  doc["format"] = kFormatName;
  doc["version"] = kProgressFormatVersion;
  json ints = json::object();
  for (const auto& [k, v] : p.ints) ints[k] = v;
  json floats = json::object();
  for (const auto& [k, bits] : p.floatBits) {
    const float f = std::bit_cast<float>(bits);
    json entry = json::object();
    entry["bits"] = Hex(bits);
    // The value is for people reading the file; the bits are what comes back.
    if (std::isfinite(f))
      entry["value"] = static_cast<double>(f);
    else
      entry["value"] = nullptr;
    floats[k] = entry;
  }
  doc["ints"] = ints;
  doc["floats"] = floats;
  return doc.dump(2) + "\n";
}

// All or nothing: the first problem sets `error` and returns no Progress, so a caller never gets
// part of a file. A missing "ints" or "floats" section counts as empty.
std::optional<Progress> ProgressFromJson(std::string_view text, std::string& error) {
  // A key written twice would silently keep the later value: refuse it instead.
  std::vector<std::set<std::string>> seen;
  std::string duplicate;
  // Keeps one set of names for each object currently open. "bits" may therefore appear under both
  // volumes, but not twice under one of them. Returning true keeps every parsed element.
  json::parser_callback_t noteKeys = [&](int depth, json::parse_event_t event, json& parsed) {
    (void)depth;
    if (event == json::parse_event_t::object_start)
      seen.emplace_back();
    else if (event == json::parse_event_t::object_end && !seen.empty())
      seen.pop_back();
    else if (event == json::parse_event_t::key && !seen.empty()) {
      const std::string k = parsed.get<std::string>();
      if (!seen.back().insert(k).second && duplicate.empty()) duplicate = k;
    }
    return true;
  };
  // The last argument turns exceptions off; a syntax error yields a discarded value, tested next.
  json doc = json::parse(text.begin(), text.end(), noteKeys, false);
  if (doc.is_discarded()) {
    error = "not a JSON text";
    return std::nullopt;
  }
  if (!duplicate.empty()) {
    error = "\"" + duplicate + "\" appears twice";
    return std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormatName) {
    error = "not a busline progress file (\"format\" is not \"" + std::string(kFormatName) + "\")";
    return std::nullopt;
  }
  // The number has to be an integer in the file: a version written with a decimal point is refused
  // even if its value is equal.
  if (!doc.contains("version") || !doc["version"].is_number_integer() ||
      doc["version"].get<int64_t>() != kProgressFormatVersion) {
    error = "version " +
            (doc.contains("version") ? doc["version"].dump() : std::string("missing")) +
            " is not one this game reads (it reads version " +
            std::to_string(kProgressFormatVersion) + ")";
    return std::nullopt;
  }
  // Unknown fields are refused, so a misspelt section name gives an error instead of losing its
  // values unnoticed.
  for (const auto& [k, v] : doc.items()) {
    if (k != "format" && k != "version" && k != "ints" && k != "floats") {
      error = "unknown field \"" + k + "\"";
      return std::nullopt;
    }
  }
  Progress p;
  if (doc.contains("ints")) {
    const json& ints = doc["ints"];
    if (!ints.is_object()) {
      error = "\"ints\" is not an object";
      return std::nullopt;
    }
    for (const auto& [k, v] : ints.items()) {
      int64_t value = 0;
      if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // Anything above the 32-bit maximum becomes 2147483648, one more than any range in
        // kIntKeys allows. CheckIntKey then refuses it and names that number, where a plain cast
        // of a huge value could wrap to a negative one.
        value = u > static_cast<uint64_t>(kIntMax) ? kIntMax + int64_t{1} : static_cast<int64_t>(u);
      } else if (v.is_number_integer()) {
        value = v.get<int64_t>();
      } else {
        error = "\"" + k + "\" must be a whole number";
        return std::nullopt;
      }
      if (std::string why = CheckIntKey(k, value); !why.empty()) {
        error = why;
        return std::nullopt;
      }
      // The narrowing loses nothing, because CheckIntKey has just confined the value to a range
      // within 32 bits.
      p.ints[k] = static_cast<int32_t>(value);
    }
  }
  if (doc.contains("floats")) {
    const json& floats = doc["floats"];
    if (!floats.is_object()) {
      error = "\"floats\" is not an object";
      return std::nullopt;
    }
    for (const auto& [k, v] : floats.items()) {
      // The duplicate check above works within one object, so a key used in both sections has to
      // be caught here.
      if (p.ints.count(k)) {
        error = "\"" + k + "\" is both an int and a float";
        return std::nullopt;
      }
      if (!v.is_object()) {
        error = "\"" + k + "\" must be an object with \"bits\" and/or \"value\"";
        return std::nullopt;
      }
      std::optional<uint32_t> bits;
      if (v.contains("bits")) {
        if (v["bits"].is_string()) bits = ParseHex(v["bits"].get<std::string>());
        if (!bits) {
          error = "\"" + k + "\" has \"bits\" that are not 8 lower-case hex digits";
          return std::nullopt;
        }
      }
      // A null value is what ProgressToJson writes for a float that is not finite, so it is
      // treated as absent and the bits stand alone.
      if (v.contains("value") && !v["value"].is_null()) {
        if (!v["value"].is_number()) {
          error = "\"" + k + "\" has a \"value\" that is not a number";
          return std::nullopt;
        }
        const double d = v["value"].get<double>();
        const float f = static_cast<float>(d);
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
          error = "\"" + k + "\" has a \"value\" outside the float range";
          return std::nullopt;
        }
        // Compared as float bits, not as decimals: the value 0.7 agrees with 3f333333, while 0.25
        // beside 3f000000 (0.5) is refused. This catches a hand edit that changed only one of the
        // two.
        if (bits && std::bit_cast<uint32_t>(f) != *bits) {
          error = "\"" + k +
                  "\" has \"bits\" and a \"value\" that disagree (change one, or drop the bits)";
          return std::nullopt;
        }
        bits = std::bit_cast<uint32_t>(f);
      }
      if (!bits) {
        error = "\"" + k + "\" has neither \"bits\" nor a \"value\"";
        return std::nullopt;
      }
      for (const auto& [field, ignored] : v.items()) {
        (void)ignored;
        if (field != "bits" && field != "value") {
          error = "\"" + k + "\" has an unknown field \"" + field + "\"";
          return std::nullopt;
        }
      }
      // Runs on the final bits whichever field they came from, so a NaN or an out-of-range volume
      // given only as bits is refused here.
      if (std::string why = CheckFloatKey(k, std::bit_cast<float>(*bits)); !why.empty()) {
        error = why;
        return std::nullopt;
      }
      p.floatBits[k] = *bits;
    }
  }
  return p;
}

// Returns 0 when the file is written and 1 otherwise.
int ExportProgress(const std::string& storePath, const std::string& file, std::ostream& out,
                   std::ostream& err) {
  std::error_code ec;
  // Tested before opening, because ImportProgress creates a new store with the same kind of
  // constructor call; a mistyped path should give an error, not an empty export.
  if (!std::filesystem::is_regular_file(storePath, ec)) {
    err << "store export: there is no store at " << storePath << "\n";
    return 1;
  }
  Log log;
  log.SetSink([&err](const std::string& line) { err << line << '\n'; });
  Progress p;
  {
    rt::SqliteStore store(storePath, log);
    for (const auto& e : store.ListAll()) {
      if (e.type == rt::StoreEntry::Type::Int)
        p.ints[e.key] = e.intValue;
      else
        p.floatBits[e.key] = std::bit_cast<uint32_t>(e.floatValue);
    }
  }
  std::string error;
  if (!WriteWholeFile(file, ProgressToJson(p), error)) {
    err << "store export: " << error << "\n";
    return 1;
  }
  out << "store export: " << p.ints.size() + p.floatBits.size() << " values written to " << file
      << "\n";
  return 0;
}

// Returns 0 when the new store is in place, 1 when a file or store operation fails, 2 when the
// text is not valid progress and 4 when another game holds the store. Every failure before the
// final rename leaves the old store as the one in use.
int ImportProgress(const std::string& storePath, const std::string& file, std::ostream& out,
                   std::ostream& err) {
  namespace fs = std::filesystem;
  std::string bytes, error;
  if (!ReadWholeFile(file, bytes, error)) {
    err << "store import: " << error << "\n";
    return 1;
  }
  // Parsed in full before the lock is taken, so a bad file is reported without touching the store.
  auto progress = ProgressFromJson(bytes, error);
  if (!progress) {
    err << "store import: " << file << ": " << error << "; the store is unchanged\n";
    return 2;
  }

  // Held until the new store is in place, so a game cannot start on the old one meanwhile; a
  // game that has the store now would write its progress over the imported one.
  rt::StoreLock lock;
  if (const auto taken = lock.Take(storePath, 0, error); taken != rt::StoreLock::Result::Taken) {
    err << "store import: " << storePath
        << (taken == rt::StoreLock::Result::HeldElsewhere ? " is in use by another game"
                                                          : " cannot be held (" + error + ")")
        << "; the store is unchanged\n";
    return taken == rt::StoreLock::Result::HeldElsewhere ? 4 : 1;
  }

  // The new store is built whole beside the old one and checked before anything is replaced.
  const std::string fresh = storePath + ".import";
  std::error_code ec;
  // Covers the database, its SQLite side files and its lock file. It writes to the shared ec, so a
  // message that uses ec has to be printed before this is called.
  const auto removeFresh = [&] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"})
      fs::remove(fresh + suffix, ec);
  };
  // Remains of an interrupted import could otherwise mix their values into the new store.
  removeFresh();
  Log log;
  std::vector<std::string> problems;
  // Log lines are collected instead of printed, and a single one from either opening below makes
  // the import fail.
  log.SetSink([&problems](const std::string& line) { problems.push_back(line); });
  {
    // The block closes this store before the next one opens the same file, so the check reads what
    // was really saved.
    rt::SqliteStore store(fresh, log);
    for (const auto& [k, v] : progress->ints) store.SetInt(k, v);
    for (const auto& [k, b] : progress->floatBits) store.SetFloat(k, std::bit_cast<float>(b));
  }
  Progress check;
  {
    rt::SqliteStore reread(fresh, log);
    for (const auto& e : reread.ListAll()) {
      if (e.type == rt::StoreEntry::Type::Int)
        check.ints[e.key] = e.intValue;
      else
        check.floatBits[e.key] = std::bit_cast<uint32_t>(e.floatValue);
    }
  }
  // Both maps must be equal in full, so missing, changed and extra entries all count; floats are
  // compared by bits. SettleStoreFile comes last in the chain and runs only when everything before
  // it held, leaving a single file to rename.
  if (!problems.empty() || check.ints != progress->ints || check.floatBits != progress->floatBits ||
      !rt::SettleStoreFile(fresh, error)) {
    err << "store import: the new store could not be written"
        << (problems.empty() ? (error.empty() ? "" : ": " + error) : ": " + problems.front())
        << "; the store is unchanged\n";
    removeFresh();
    return 1;
  }

  std::string backup;
  // With no old store there is nothing to keep: backup stays empty and the closing message leaves
  // it out.
  if (fs::exists(storePath, ec)) {
    // Everything the old store holds goes into its main file first, so one copy is all of it.
    if (!rt::SettleStoreFile(storePath, error)) {
      err << "store import: " << error << "; the store is unchanged\n";
      removeFresh();
      return 1;
    }
    backup = BackupName(storePath);
    // A copy, not a move, so a store is present at storePath until the rename replaces it.
    fs::copy_file(storePath, backup, ec);
    if (ec) {
      err << "store import: cannot keep a copy of " << storePath << ": " << ec.message()
          << "; the store is unchanged\n";
      removeFresh();
      return 1;
    }
  }
  // The step that makes the import take effect. The lock on storePath is still held here and is
  // released only when `lock` goes out of scope on return.
  fs::rename(fresh, storePath, ec);
  if (ec) {
    err << "store import: cannot replace " << storePath << ": " << ec.message()
        << "; the store is unchanged\n";
    removeFresh();
    return 1;
  }
  // The rename moved only the main file, so the lock file made for the temporary name is removed
  // separately. A failure here is ignored, as the import is already complete.
  fs::remove(fresh + ".lock", ec);
  out << "store import: " << progress->ints.size() + progress->floatBits.size() << " values from "
      << file << " now in " << storePath;
  if (!backup.empty()) out << " (the store it replaced is kept as " << backup << ")";
  out << "\n";
  return 0;
}

}  // namespace bl::app
