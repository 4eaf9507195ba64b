/*
 * Builds the default save path from the environment and creates the folders above a given file.
 * Neither function touches the file itself, and the two don't call each other.
 */
#include "runtime/store_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bl::rt {

namespace {

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // Reached when HOME is unset or empty; the current folder is the last resort.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string DefaultStorePath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    base = HomeDirectory() + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/busline/save.db";
}

bool EnsureParentDirectory(const std::string& filePath, std::string& error) {
  const size_t slash = filePath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;  // current folder or root
  const std::string dir = filePath.substr(0, slash);
  // Walk down from the top, making each missing level.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    // Acts only at a slash or the end: for "/a/b/save.db" it makes "/a", then "/a/b". Starting at
    // 1 skips the root slash.
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error = "cannot create folder \"" + part + "\": " + std::strerror(errno);
    return false;
  }
  // EEXIST is also what mkdir gives for a plain file, so the last level is checked.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "\"" + dir + "\" is not a folder";
    return false;
  }
  return true;
}

}  // namespace bl::rt
