#pragma once
// The desktop player's own options, kept apart from the progress store in a small text file a
// person can edit: $XDG_CONFIG_HOME/busline/options.txt (else ~/.config/busline/), one
// "name = value" a line, '#' starting a comment. Unknown names and bad values are reported and
// skipped, so an edited file never stops the game. The game's own settings (sound and music
// volume, sound on or off, quality) stay in the store, where the game reads them.
#include <string>
#include <vector>

#include "desktop/input_map.h"

namespace bl::desktop {

struct PlayerOptions {
  // The window: its size and place when not fullscreen, and whether it is fullscreen.
  int windowWidth = 1280, windowHeight = 720;
  bool hasWindowPosition = false;
  int windowX = 0, windowY = 0;
  bool fullscreen = false;
  bool vsync = true;
  float uiTextScale = 1.0f;  // kMinTextScale..kMaxTextScale
  bool mute = false;
  bool captions = true;
  bool showFrameRate = false;
  Bindings bindings = Bindings::Defaults();
  bool operator==(const PlayerOptions&) const = default;
};
inline constexpr float kMinTextScale = 0.8f, kMaxTextScale = 1.4f;

// $XDG_CONFIG_HOME/busline (an absolute XDG_CONFIG_HOME only), else ~/.config/busline.
std::string ConfigFolder();
// The XDG pictures folder: $XDG_PICTURES_DIR, else its line in user-dirs.dirs, else ~/Pictures.
std::string PicturesFolder();

// Reads options from text; every line it could not use is added to `problems`.
PlayerOptions ParseOptions(const std::string& text, std::vector<std::string>& problems);
std::string FormatOptions(const PlayerOptions& o);

// Loading a missing file gives the defaults. Saving writes a new file and renames it over the
// old, so a crash never leaves half a file. Both say what went wrong through `log`.
PlayerOptions LoadOptions(const std::string& path, Log& log);
bool SaveOptions(const std::string& path, const PlayerOptions& o, Log& log);

}  // namespace bl::desktop
