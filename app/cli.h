#pragma once
// Command-line arguments of busline.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace bl::app {

struct PlayChoice {
  std::string flow;  // "bus" or "cargo"
  int mode = 0;
  int level = 0;
};

struct HeadlessOptions {
  std::string storePath;  // empty: the default store file
  int fps = 60;
  double seconds = 1200;  // game time before giving up
  bool autopilot = false;
  std::optional<PlayChoice> play;
  std::string recordReplayPath;  // empty: the last and best runs go beside the store
  std::string replayPath;        // set: re-simulate this replay instead of playing
  bool hurry = false;            // hold the cut-scene hurry input all run
  bool ghost = false;            // show the ghost of the level's best run
  std::string recordAudioPath;   // mix the sound on game time into this WAV file
};

struct DesktopOptionsArgs {
  std::string storePath;
  std::string screenshotPath;
  double screenshotAfter = 5;
  double frameReportSeconds = 0;  // 0: no report
  std::optional<PlayChoice> play;
  bool autopilot = false;
  std::string viewModel;         // --view-model: show this model turning on a plinth
  std::string recordReplayPath;  // empty: the last and best runs go beside the store
  bool ghost = false;
  std::string watchReplayPath;      // --replay in the window: show this run
  std::string recordAudioPath;      // everything the player hears, as WAV
  bool advertPlaceholders = false;  // draw the grey advert boxes (layout checks)
};

struct StoreCommand {
  enum class Kind { List, Get, Set, Export, Import } kind = Kind::List;
  std::string storePath;
  std::string key;
  std::string value;
  std::string file;  // export and import
  bool isFloat = false;
  int32_t intValue = 0;  // the value of `store set`, checked when parsed
  float floatValue = 0;
};

struct ParsedArgs {
  enum class Mode { Desktop, Headless, Store, Help, Version } mode = Mode::Desktop;
  HeadlessOptions headless;
  DesktopOptionsArgs desktop;
  StoreCommand store;
};

// Returns the parsed arguments, or a message for a bad argument.
std::variant<ParsedArgs, std::string> ParseArgs(int argc, const char* const* argv);
// A float for `store set --float`: finite, within the float range, denormals kept as given.
// Returns false with `error` set for anything else.
bool ParseStoreFloat(const std::string& text, float& out, std::string& error);
std::optional<PlayChoice> ParsePlay(const std::string& text, std::string& error);
// The synopsis (after a bad argument) and --help: the synopsis, then every option, one line each.
const char* UsageText();
const char* HelpText();
// "busline VERSION".
std::string VersionText();

}  // namespace bl::app
