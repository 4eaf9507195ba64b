#pragma once
// Where the saved store lives, and making sure its folder exists.
#include <string>

namespace bl::rt {

// $XDG_DATA_HOME/busline/save.db, else ~/.local/share/busline/save.db (HOME, else the
// password database). Relative XDG_DATA_HOME values are ignored, as the base-directory rules ask.
std::string DefaultStorePath();

// Creates every missing folder above `filePath` (mode 0700). Returns false with `error` set
// when one cannot be made.
bool EnsureParentDirectory(const std::string& filePath, std::string& error);

}  // namespace bl::rt
