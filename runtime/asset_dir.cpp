/*
 * Locates the folder the game loads its data from and keeps the one chosen for the run.
 * FindDataDir tries candidate folders in order, and the first that DataDirProblem has no complaint
 * about wins. It only reports that folder: AssetDir changes when a caller hands it to SetAssetDir.
 */
#include "runtime/asset_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bl::rt {

namespace fs = std::filesystem;

namespace {

std::string& Chosen() {
  static std::string dir;
  return dir;
}

// Lexically normal, without a trailing separator, so equal folders compare equal.
std::string Clean(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Compares whole path components after resolving symlinks, so /src/build2 is not inside
// /src/build. A path that cannot be resolved counts as outside.
bool Inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *di) return false;
  }
  return true;
}

}  // namespace

const char* SourceAssetDir() { return BL_ASSET_DIR; }

const std::string& AssetDir() {
  static const std::string source = SourceAssetDir();
  // An empty choice means none. The reference may be to the chosen string itself, so a later
  // SetAssetDir changes what its holder reads.
  return Chosen().empty() ? source : Chosen();
}

void SetAssetDir(std::string dir) { Chosen() = std::move(dir); }

std::string ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string DataDirProblem(const std::string& dir) {
  std::error_code ec;
  const fs::path root(dir);
  if (!fs::is_directory(root, ec)) return "no such folder";
  if (!fs::is_directory(root / "sounds", ec)) return "no sounds/ folder";
  if (!fs::is_directory(root / "levels", ec)) return "no levels/ folder";
  int levels = 0;
  // A failed step ends the loop with ec set, which the check after it reports.
  for (fs::directory_iterator it(root / "levels", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    std::ifstream in(it->path(), std::ios::binary);
    // Peeking makes an empty level file fail too, though it opens.
    if (!in || in.peek() == std::ifstream::traits_type::eof())
      return it->path().filename().string() + " is unreadable";
    ++levels;
  }
  if (ec) return "levels/ cannot be read";
  if (levels == 0) return "no level files in levels/";
  return {};
}

DataDirSearch FindDataDir(const char* envDir, const std::string& executablePath) {
  std::vector<std::string> candidates;
  if (envDir && *envDir) candidates.push_back(Clean(envDir));
  // /usr/bin/game gives /usr/share/busline, as Clean folds the "..".
  if (!executablePath.empty())
    candidates.push_back(
        Clean(fs::path(executablePath).parent_path() / ".." / "share" / "busline"));
  candidates.push_back(Clean(BL_INSTALL_DATA_DIR));
  if (!executablePath.empty() && Inside(executablePath, BL_BUILD_DIR))
    candidates.push_back(Clean(SourceAssetDir()));
  DataDirSearch s;
  for (const std::string& c : candidates) {
    bool seen = false;
    // Candidates can coincide, as when the program runs from its install prefix; each folder is
    // checked and listed once.
    for (const std::string& t : s.tried) seen |= t == c;
    if (seen) continue;
    s.tried.push_back(c);
    if (DataDirProblem(c).empty()) {
      s.found = c;
      break;
    }
  }
  return s;
}

}  // namespace bl::rt
