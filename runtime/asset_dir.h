#pragma once
#include <string>
#include <vector>

namespace bl::rt {

// The assets folder of the source tree this program was built from. Kept out of every other
// file's compile flags so objects built from different checkouts are the same.
const char* SourceAssetDir();

// The game's data folder for this run: what SetAssetDir chose at start-up, else the source
// tree's folder (tests and tools run from the build).
const std::string& AssetDir();
void SetAssetDir(std::string dir);

// Where the game looks for its data, in order: $BUSLINE_DATA_DIR, <executable>/../share/busline,
// the data folder the build was configured to install into, and the source tree's folder. The
// source tree counts only for a program run from its own build folder: a copied or installed
// binary must not lean on a checkout that may change or vanish.
struct DataDirSearch {
  std::string found;               // empty when no folder holds the data
  std::vector<std::string> tried;  // every folder looked at, in order
};
DataDirSearch FindDataDir(const char* envDir, const std::string& executablePath);

// Empty when `dir` holds readable game data (level files under levels/, a sounds/ folder);
// otherwise what is wrong with it.
std::string DataDirProblem(const std::string& dir);

// The running program's own path (empty when the system does not say).
std::string ExecutablePath();

}  // namespace bl::rt
