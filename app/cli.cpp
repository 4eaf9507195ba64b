/*
 * Turns the command line into one checked ParsedArgs, or into a message for the first problem
 * found, and holds the usage, help and version texts. ParseArgs goes one of two ways: a leading
 * "store" word leads to the store commands, and everything else is read option by option, then
 * sorted into headless or window settings once all of it is known. The small number parsers accept
 * a text only when the whole of it is a value, so "12x" does not pass as 12. Nothing here prints,
 * opens a file or keeps state between calls; the caller acts on the mode in the result.
 */
#include "app/cli.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scenes/bus_game_scene.h"
#include "scenes/cargo_game_scene.h"
#include "shell/keys.h"

namespace bl::app {

namespace {

bool ParseInt(const std::string& s, int& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  try {
    size_t used = 0;
    // "30s" converts to 30 with used at 2 against a size of 3, so it is refused; out has been
    // written by then, so use it only after a true result. The isfinite test matters to callers: a
    // NaN would slip past a check such as s <= 0, which is false for it.
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    // std::stod throws when it finds no number and when the number is out of range, such as 1e999;
    // both become a plain refusal.
    return false;
  }
}

}  // namespace

// The general message is set before any parsing, so an early return needs only false; the range
// checks replace it with a more exact one and success clears it. out is written on success alone,
// so a refused text leaves the caller's value as it was.
bool ParseStoreFloat(const std::string& s, float& out, std::string& error) {
  error = "store set: '" + s + "' is not a number";
  // strtof would skip leading blanks and read "inf" and "nan"; none of them is a value here.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  // strtof sets errno on a range error but does not reset it, so an old ERANGE would otherwise be
  // taken for one from this call.
  errno = 0;
  char* end = nullptr;
  const float f = std::strtof(s.c_str(), &end);
  // For "1.5x" end stops at the x, short of the end of the text, and the general message stands.
  if (end != s.c_str() + s.size()) return false;
  if (!std::isfinite(f)) {
    // Either spelled out as infinity or NaN, or a finite number beyond the float range.
    const std::string lower = [&] {
      // The cast to unsigned char is needed because tolower is undefined for negative values,
      // which bytes outside ASCII can be where char is signed.
      std::string l;
      for (char c : s) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return l;
    }();
    // strtof returns infinity both for "inf" and for "1e39", so the spelling has to tell them
    // apart. No finite number, decimal or hexadecimal, contains either of these letter groups.
    if (lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos) {
      error = "store set: '" + s + "' is not a finite number";
    } else {
      error = "store set: '" + s + "' is beyond the range of a float (about ±3.4028235e38)";
    }
    return false;
  }
  // Both conditions are needed: "0" gives 0 without ERANGE and is a good value, "1e-40" may raise
  // ERANGE but is still nonzero and is kept, while "1e-50" raises it and comes out as 0.
  if (errno == ERANGE && f == 0) {
    // A nonzero number below even the smallest denormal would be stored as 0.
    error = "store set: '" + s + "' is too small for a float (the smallest is about 1.4e-45)";
    return false;
  }
  out = f;  // denormals (ERANGE with a value) are stored as they round
  error.clear();
  return true;
}

const char* UsageText() {
  return "usage:\n"
         "  busline [--store FILE] [--play FLOW:MODE:LEVEL] [--autopilot]\n"
         "          [--screenshot FILE --after SECONDS] [--frame-report SECONDS]\n"
         "          [--record-audio FILE.wav] [--advert-placeholders]\n"
         "  busline --view-model NAME [--screenshot FILE --after SECONDS]\n"
         "  busline --headless [--store FILE] [--fps N] [--seconds N] [--autopilot]\n"
         "          [--play FLOW:MODE:LEVEL]        FLOW is bus or cargo\n"
         "          [--record-audio FILE.wav]\n"
         "          [--record-replay FILE] [--hurry]   --hurry: hold the cut-scene hurry input\n"
         "  busline --headless --replay FILE [--seconds N] [--store NEWFILE]\n"
         "  busline store list [--store FILE]\n"
         "  busline store get KEY [--store FILE]\n"
         "  busline store set KEY VALUE [--float] [--store FILE]\n"
         "  busline store export FILE [--store FILE]   every value as versioned JSON\n"
         "  busline store import FILE [--store FILE]   checks it all, keeps a copy, replaces\n";
}

// The ranges and defaults in this text are typed by hand. They repeat the mode limits in
// ParsePlay, the fps range in ParseArgs and the initial values in HeadlessOptions and
// DesktopOptionsArgs, so change them together.
const char* HelpText() {
  return "busline: a city-bus driving game (and a cargo truck's missions)\n"
         "\n"
         "  busline [OPTION...]            play in a window (headless when there is no display)\n"
         "  busline --headless [OPTION...] play without a window and print the result\n"
         "  busline store COMMAND          read or change the progress store\n"
         "\n"
         "options:\n"
         "  --help, -h               print this help and exit\n"
         "  --version                print the version and exit\n"
         "  --store FILE             keep progress in FILE instead of the default store\n"
         "  --play FLOW:MODE:LEVEL   start a level at once (FLOW bus: modes 0-4, cargo: 0-3)\n"
         "  --autopilot              let the autopilot drive\n"
         "  --headless               run without a window, on a fixed frame time\n"
         "  --fps N                  headless frames per game second (1-1000, default 60)\n"
         "  --seconds N              headless game seconds before giving up (default 1200)\n"
         "  --screenshot FILE        save the window as a PNG after --after seconds, then exit\n"
         "  --after SECONDS          when --screenshot takes its picture (default 5)\n"
         "  --frame-report SECONDS   print frame-time figures over SECONDS, then exit\n"
         "  --view-model NAME        show one model turning on a plinth (bus_coach, car_taxi ...)\n"
         "  --record-replay FILE     record the level run to FILE (headless: with --play)\n"
         "  --replay FILE            play a recorded run again: headless to its result, else to "
         "watch\n"
         "  --hurry                  headless: hold the cut-scene hurry input (space in a window)\n"
         "  --ghost                  show the ghost of the level's best run (or store GhostRun 1)\n"
         "  --advert-placeholders    window: draw grey boxes where adverts would go\n"
         "  --record-audio FILE.wav  write everything the player hears to FILE.wav (headless: on\n"
         "                           game time, no sound card needed)\n"
         "\n"
         "store commands:\n"
         "  store list [--store FILE]                      every key, its type and value\n"
         "  store get KEY [--store FILE]                   one key\n"
         "  store set KEY VALUE [--float] [--store FILE]   set an integer (or a float)\n"
         "  store export FILE [--store FILE]               every value as versioned JSON\n"
         "  store import FILE [--store FILE]               check FILE, keep a copy, replace\n"
         "  --float                  with store set: VALUE is a float\n"
         "\n"
         "environment:\n"
         "  BUSLINE_DATA_DIR         the game's data folder (levels/, sounds/), tried first\n"
         "  XDG_DATA_HOME            the progress store lives in its busline/ folder\n"
         "  XDG_CONFIG_HOME          the window's options live in its busline/ folder\n"
         "  LANGUAGE, LANG           the language of the texts (LANGUAGE=de: German)\n"
         "\n"
         "exit status: 0 level complete or done, 1 level failed, 2 bad argument or no game data,\n"
         "3 headless game time ran out, 5 a replay that does not fit this game\n";
}

std::string VersionText() { return std::string("busline ") + BL_VERSION; }

// Splits the text first and then checks the parts from left to right, because the mode limit
// depends on the flow and the level limit on both. error is set only when nullopt is returned.
std::optional<PlayChoice> ParsePlay(const std::string& text, std::string& error) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    // For "bus:0:3" the colons are found at 3 and 5, which gives "bus", "0" and "3". The piece
    // after the last colon is pushed before the loop ends, so "bus:0:" also has three parts; its
    // empty level is then refused by ParseInt.
    size_t colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3) {
    error = "--play expects FLOW:MODE:LEVEL, for example bus:0:0";
    return std::nullopt;
  }
  PlayChoice p;
  p.flow = parts[0];
  if (p.flow != "bus" && p.flow != "cargo") {
    error = "--play: FLOW must be bus or cargo, not '" + p.flow + "'";
    return std::nullopt;
  }
  // The highest mode number, itself allowed: bus has modes 0 to 4, cargo 0 to 3, so cargo:4:0 is
  // refused here.
  int maxMode = p.flow == "bus" ? 4 : 3;
  if (!ParseInt(parts[1], p.mode) || p.mode < 0 || p.mode > maxMode) {
    error = "--play: MODE must be a number from 0 to " + std::to_string(maxMode) + " for " + p.flow;
    return std::nullopt;
  }
  // A level past the last would load a scene with no level in it.
  const int levels = p.flow == "cargo"                 ? scenes::kCargoLevelsPerEnvironment
                     : p.mode == keys::kBusModeParking ? scenes::kParkingLevels
                                                       : scenes::kBusLevelsPerEnvironment;
  // levels is a count, so the highest level is levels - 1, which is also what the message shows.
  // The flow is tested before the parking mode above, so a cargo mode with the same number as bus
  // parking still gets the cargo count.
  if (!ParseInt(parts[2], p.level) || p.level < 0 || p.level >= levels) {
    error = "--play: LEVEL must be a number from 0 to " + std::to_string(levels - 1) + " for " +
            p.flow + " mode " + std::to_string(p.mode);
    return std::nullopt;
  }
  return p;
}

// Returns at the first bad argument. Rules about single values are checked while reading; rules
// about combinations wait until everything has been read, so the order of the options does not
// matter to them.
std::variant<ParsedArgs, std::string> ParseArgs(int argc, const char* const* argv) {
  ParsedArgs out;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only the first argument can select the store commands; "--headless store" ends as an unknown
  // argument.
  if (!args.empty() && args[0] == "store") {
    out.mode = ParsedArgs::Mode::Store;
    std::vector<std::string> positional;
    // Options are picked out and the other words collected in order, so --store and --float may
    // stand before, between or after the verb and its operands.
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--store") {
        if (++i >= args.size()) return std::string("--store needs a file");
        out.store.storePath = args[i];
      } else if (a == "--float") {
        out.store.isFloat = true;
      } else if (a.rfind("--", 0) == 0) {
        // Only a double dash marks an option, so a negative value as in "store set KEY -5" stays
        // an operand.
        return "unknown option for store: " + a;
      } else {
        positional.push_back(a);
      }
    }
    if (positional.empty()) return std::string("store needs list, get or set");
    const std::string& verb = positional[0];
    if (verb == "list") {
      if (positional.size() != 1) return std::string("store list takes no key");
      out.store.kind = StoreCommand::Kind::List;
    } else if (verb == "get") {
      if (positional.size() != 2) return std::string("store get needs exactly one KEY");
      out.store.kind = StoreCommand::Kind::Get;
      out.store.key = positional[1];
    } else if (verb == "set") {
      if (positional.size() != 3) return std::string("store set needs KEY and VALUE");
      out.store.kind = StoreCommand::Kind::Set;
      out.store.key = positional[1];
      out.store.value = positional[2];
      // The scan above has already seen --float wherever it stood, so the flag is final here. The
      // text is converted now, and a bad value is refused before any store is touched.
      if (out.store.isFloat) {
        std::string error;
        if (!ParseStoreFloat(out.store.value, out.store.floatValue, error)) return error;
      } else {
        int v;
        if (!ParseInt(out.store.value, v))
          return "store set: '" + out.store.value +
                 "' is not a 32-bit integer (add --float for a float)";
        out.store.intValue = v;
      }
    } else if (verb == "export" || verb == "import") {
      if (positional.size() != 2) return "store " + verb + " needs exactly one FILE";
      out.store.kind = verb == "export" ? StoreCommand::Kind::Export : StoreCommand::Kind::Import;
      out.store.file = positional[1];
    } else {
      return "store: unknown command '" + verb + "' (list, get, set, export or import)";
    }
    // Checked after the verb, because kind starts as List and means nothing until a verb has set
    // it. "store get KEY --float" is refused here.
    if (out.store.isFloat && out.store.kind != StoreCommand::Kind::Set)
      return std::string("--float goes with store set");
    return out;
  }

  bool headless = false;
  std::optional<PlayChoice> play;
  bool autopilot = false;
  std::string store, record;
  std::string recordReplay, replayFile;
  bool hurry = false, ghost = false;
  // These flags record that an option was given, which its value cannot show: --fps 60 equals the
  // default but must still be refused without --headless.
  bool sawFps = false, sawSeconds = false, sawScreenshot = false, sawAfter = false,
       sawReport = false, sawViewModel = false, sawPlaceholders = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it again
    // as an option. With "--fps 30" at positions 0 and 1, i becomes 1 and the next turn starts at
    // 2. Returns nullopt, with i unmoved, when the option is the last argument.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)what;
      return args[++i];
    };
    // Help and version return at once: later arguments are not looked at and the combination rules
    // do not run. A bad argument standing earlier is still reported first.
    if (a == "--help" || a == "-h") {
      out.mode = ParsedArgs::Mode::Help;
      return out;
    } else if (a == "--version") {
      out.mode = ParsedArgs::Mode::Version;
      return out;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--autopilot") {
      autopilot = true;
    } else if (a == "--hurry") {
      hurry = true;
    } else if (a == "--ghost") {
      ghost = true;
    } else if (a == "--store") {
      auto v = value("file");
      if (!v || v->empty()) return std::string("--store needs a file");
      store = *v;
    } else if (a == "--fps") {
      auto v = value("n");
      int n;
      // The order of the tests matters: n has no value until ParseInt succeeds, and v may be read
      // only when it is present.
      if (!v || !ParseInt(*v, n) || n < 1 || n > 1000)
        return std::string("--fps needs a whole number from 1 to 1000");
      out.headless.fps = n;
      sawFps = true;
    } else if (a == "--seconds") {
      auto v = value("n");
      double s;
      if (!v || !ParseDouble(*v, s) || s <= 0)
        return std::string("--seconds needs a positive number of game seconds");
      out.headless.seconds = s;
      sawSeconds = true;
    } else if (a == "--play") {
      auto v = value("choice");
      if (!v) return std::string("--play expects FLOW:MODE:LEVEL, for example bus:0:0");
      std::string error;
      play = ParsePlay(*v, error);
      if (!play) return error;
    } else if (a == "--record-replay") {
      auto v = value("file");
      if (!v || v->empty()) return std::string("--record-replay needs a file");
      recordReplay = *v;
    } else if (a == "--replay") {
      auto v = value("file");
      if (!v || v->empty()) return std::string("--replay needs a file");
      replayFile = *v;
    } else if (a == "--advert-placeholders") {
      out.desktop.advertPlaceholders = true;
      sawPlaceholders = true;
    } else if (a == "--record-audio") {
      auto v = value("file");
      if (!v || v->empty()) return std::string("--record-audio needs a WAV file");
      record = *v;
    } else if (a == "--screenshot") {
      auto v = value("file");
      if (!v || v->empty()) return std::string("--screenshot needs a file");
      out.desktop.screenshotPath = *v;
      sawScreenshot = true;
    } else if (a == "--after") {
      auto v = value("s");
      double s;
      // Zero is allowed here, unlike for --seconds and --frame-report.
      if (!v || !ParseDouble(*v, s) || s < 0)
        return std::string("--after needs a number of seconds");
      out.desktop.screenshotAfter = s;
      sawAfter = true;
    } else if (a == "--view-model") {
      auto v = value("name");
      if (!v || v->empty()) return std::string("--view-model needs a model name");
      out.desktop.viewModel = *v;
      sawViewModel = true;
    } else if (a == "--frame-report") {
      auto v = value("s");
      double s;
      if (!v || !ParseDouble(*v, s) || s <= 0)
        return std::string("--frame-report needs a positive number of seconds");
      out.desktop.frameReportSeconds = s;
      sawReport = true;
    } else {
      return "unknown argument: " + a;
    }
  }
  if (headless) {
    // Options that need a window are refused rather than dropped, so a headless run does not
    // quietly leave out a picture or report that was asked for.
    if (sawScreenshot || sawAfter || sawReport)
      return std::string(
          "--screenshot, --after and --frame-report need the window (drop --headless)");
    if (sawViewModel) return std::string("--view-model needs the window (drop --headless)");
    if (sawPlaceholders)
      return std::string("--advert-placeholders needs the window (drop --headless)");
    out.mode = ParsedArgs::Mode::Headless;
    out.headless.storePath = store;
    out.headless.autopilot = autopilot;
    out.headless.play = play;
    out.headless.recordReplayPath = recordReplay;
    out.headless.replayPath = replayFile;
    out.headless.hurry = hurry;
    out.headless.ghost = ghost;
    // A replay brings its own level, store values and frame times, so options that would set these
    // contradict it. --seconds remains useful as the limit on the replayed run.
    if (!replayFile.empty() && (play || autopilot || !recordReplay.empty() || sawFps))
      return std::string(
          "--replay takes only --seconds and --store: the replay names its level, store values and "
          "frame times");
    if (!recordReplay.empty() && !play) return std::string("--record-replay goes with --play");
    out.headless.recordAudioPath = record;
  } else {
    // RunDesktopGame picks the model viewer, then a level, then the replay to start with, so
    // letting these through together would start the wrong scene under the replay.
    if (!replayFile.empty() && (play || autopilot || sawViewModel))
      return std::string(
          "--replay shows a recorded run: it takes no --play, --autopilot or --view-model");
    if (hurry) return std::string("--hurry goes with --headless (in the window, hold space)");
    if (sawFps || sawSeconds) return std::string("--fps and --seconds go with --headless");
    // --after only sets the time of the picture, so it has no effect alone; --screenshot without
    // it uses the default of 5 seconds.
    if (sawAfter && !sawScreenshot) return std::string("--after goes with --screenshot");
    out.mode = ParsedArgs::Mode::Desktop;
    out.desktop.storePath = store;
    out.desktop.play = play;
    out.desktop.autopilot = autopilot;
    out.desktop.recordReplayPath = recordReplay;
    out.desktop.ghost = ghost;
    out.desktop.watchReplayPath = replayFile;
    out.desktop.recordAudioPath = record;
  }
  return out;
}

}  // namespace bl::app
