/*
 * Turns the desktop player's options into editable text and back, and finds the folders that
 * options and pictures go in. ParseOptions starts from the defaults and lets each usable line
 * override one, while FormatOptions writes the same names, so an option added to one must be added
 * to the other. LoadOptions and SaveOptions put file handling and logging around that pair. A line
 * that cannot be used becomes an entry in the problem list and reading goes on.
 */
#include "desktop/options.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/store_path.h"

namespace bl::desktop {

namespace {

std::string Home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// Blanks alone come out empty: the first erase takes them all, and the second then gets npos + 1,
// which wraps to 0. The carriage return is included so that Windows line ends do no harm.
std::string Trim(std::string s) {
  const char* ws = " \t\r";
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// Drops empty items, so "W,,Space" gives two names and an empty value gives none, which
// ParseOptions turns into an unbound action.
std::vector<std::string> SplitList(const std::string& v) {
  std::vector<std::string> out;
  std::stringstream ss(v);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = Trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

bool ParseBool(const std::string& v, bool& out) {
  if (v == "yes" || v == "on" || v == "true" || v == "1") return out = true, true;
  if (v == "no" || v == "off" || v == "false" || v == "0") return out = false, true;
  return false;
}

// Accepts the whole text or nothing: "720px", "+720" and a number too big for int all fail. `out`
// is written only on success, so the default stays.
bool ParseInt(const std::string& v, int& out, int lo, int hi) {
  int n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// Trailing slashes are cut before the name is added, so "/cfg/" and "/cfg" both give
// "/cfg/busline".
std::string ConfigFolder() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
    base = x;
  else
    base = Home() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/busline";
}

std::string PicturesFolder() {
  if (const char* p = std::getenv("XDG_PICTURES_DIR"); p && p[0] == '/') return p;
  const std::string home = Home();
  std::string config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
    config = x;
  else
    config = home + "/.config";
  // user-dirs.dirs lines look like XDG_PICTURES_DIR="$HOME/Pictures".
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures"; 5 is the length of
    // "$HOME". A value that is still not absolute is passed over and the search goes on with the
    // next line.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return home + "/Pictures";
}

PlayerOptions ParseOptions(const std::string& text, std::vector<std::string>& problems) {
  PlayerOptions o;
  std::stringstream ss(text);
  std::string line;
  int number = 0;
  // A binding line replaces that action's defaults, even when it is empty (unbound).
  while (std::getline(ss, line)) {
    ++number;
    line = Trim(line);
    // A '#' starts a comment only at the front of a line. After a value it is part of that value,
    // so "mute = yes # quiet" is reported as bad.
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    auto bad = [&](const std::string& why) {
      problems.push_back("line " + std::to_string(number) + ": " + why);
    };
    if (eq == std::string::npos) {
      bad("no '='");
      continue;
    }
    const std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    bool ok = true;
    if (name == "window_width") {
      ok = ParseInt(value, o.windowWidth, 320, 16384);
    } else if (name == "window_height") {
      ok = ParseInt(value, o.windowHeight, 240, 16384);
    } else if (name == "window_x") {
      ok = ParseInt(value, o.windowX, -32768, 32767);
      // In the x then y order that FormatOptions writes, the position counts only when both lines
      // are good: x sets the flag, and y can clear it but not set it.
      o.hasWindowPosition = ok;
    } else if (name == "window_y") {
      ok = ParseInt(value, o.windowY, -32768, 32767);
      o.hasWindowPosition = o.hasWindowPosition && ok;
    } else if (name == "fullscreen") {
      ok = ParseBool(value, o.fullscreen);
    } else if (name == "vsync") {
      ok = ParseBool(value, o.vsync);
    } else if (name == "mute") {
      ok = ParseBool(value, o.mute);
    } else if (name == "captions") {
      ok = ParseBool(value, o.captions);
    } else if (name == "frame_rate") {
      ok = ParseBool(value, o.showFrameRate);
    } else if (name == "ui_text_size") {
      char* end = nullptr;
      const float f = std::strtof(value.c_str(), &end);
      // The whole value must be read, so "1.2x" fails, and the range test also turns away NaN
      // because comparisons with it are false.
      ok = !value.empty() && end == value.c_str() + value.size() && f >= kMinTextScale &&
           f <= kMaxTextScale;
      if (ok) o.uiTextScale = f;
    } else if (name.rfind("key.", 0) == 0 || name.rfind("pad.", 0) == 0) {
      const auto action = ActionByName(name.substr(4));
      if (!action) {
        bad("no action \"" + name.substr(4) + "\"");
        continue;
      }
      const int i = static_cast<int>(*action);
      if (name[0] == 'k') {
        std::vector<SDL_Scancode> keys;
        for (const std::string& k : SplitList(value)) {
          SDL_Scancode sc = SDL_GetScancodeFromName(k.c_str());
          if (sc == SDL_SCANCODE_UNKNOWN)
            bad("no key \"" + k + "\"");
          else if (std::find(keys.begin(), keys.end(), sc) == keys.end())
            keys.push_back(sc);
        }
        o.bindings.keys[i] = keys;
      } else {
        std::vector<PadControl> pad;
        for (const std::string& k : SplitList(value)) {
          if (auto c = PadControlByName(k))
            pad.push_back(*c);
          else
            bad("no pad control \"" + k + "\"");
        }
        o.bindings.pad[i] = pad;
      }
      // Binding problems were reported name by name above, so the shared bad-value message is
      // skipped.
      continue;
    } else {
      bad("no option \"" + name + "\"");
      continue;
    }
    if (!ok) bad("bad value \"" + value + "\" for " + name);
  }
  return o;
}

std::string FormatOptions(const PlayerOptions& o) {
  std::ostringstream out;
  out << "# busline options: one \"name = value\" a line. Delete a line (or the file) for its "
         "default.\n";
  out << "window_width = " << o.windowWidth << "\n";
  out << "window_height = " << o.windowHeight << "\n";
  // The position is written only when there is one; its absence is what leaves hasWindowPosition
  // false on the next load.
  if (o.hasWindowPosition) {
    out << "window_x = " << o.windowX << "\n";
    out << "window_y = " << o.windowY << "\n";
  }
  out << "fullscreen = " << YesNo(o.fullscreen) << "\n";
  out << "vsync = " << YesNo(o.vsync) << "\n";
  char scale[16];
  std::snprintf(scale, sizeof scale, "%.2f", o.uiTextScale);
  out << "ui_text_size = " << scale << "\n";
  out << "mute = " << YesNo(o.mute) << "\n";
  out << "captions = " << YesNo(o.captions) << "\n";
  out << "frame_rate = " << YesNo(o.showFrameRate) << "\n";
  out << "# Keys by their names (Up, W, Space, Left Shift, ...), pad controls by SDL's names\n"
         "# (a, b, x, y, start, leftshoulder, dpup, axis:righttrigger+, axis:leftx-, ...).\n";
  // Both lines are written for every action, even with nothing bound: "key.NAME =" reads back as
  // unbound, whereas leaving it out would bring the defaults back.
  for (int i = 0; i < kActionCount; ++i) {
    const char* name = ActionName(static_cast<Action>(i));
    out << "key." << name << " =";
    const char* sep = " ";
    for (SDL_Scancode sc : o.bindings.keys[i]) {
      out << sep << SDL_GetScancodeName(sc);
      sep = ", ";
    }
    out << "\npad." << name << " =";
    sep = " ";
    for (const PadControl& c : o.bindings.pad[i]) {
      out << sep << PadControlName(c);
      sep = ", ";
    }
    out << "\n";
  }
  return out.str();
}

PlayerOptions LoadOptions(const std::string& path, Log& log) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return PlayerOptions{};
  std::ostringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> problems;
  PlayerOptions o = ParseOptions(ss.str(), problems);
  for (const std::string& p : problems) log.Write("options: " + path + ": " + p + " (skipped)");
  return o;
}

bool SaveOptions(const std::string& path, const PlayerOptions& o, Log& log) {
  std::string error;
  if (!rt::EnsureParentDirectory(path, error)) {
    log.Write("options: " + error);
    return false;
  }
  // The new file sits beside the old one because rename cannot cross file systems.
  const std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << FormatOptions(o);
    // Flushed before the test, so an error such as a full disk shows up here while the old file is
    // still untouched. The inner block then closes the stream ahead of the rename.
    out.flush();
    if (!out) {
      log.Write("options: cannot write " + tmp);
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    log.Write("options: cannot replace " + path);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace bl::desktop
