// busline: the desktop game, the headless player and the store tool.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/cli.h"
#include "app/headless_player.h"
#include "app/store_tool.h"
#include "runtime/asset_dir.h"
#if BL_HAVE_DESKTOP
#include "app/desktop_entry.h"
#endif

namespace {

[[maybe_unused]] bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// A newcomer without a display still sees the game run: the first bus level, driven by the
// autopilot, on a store of its own that is thrown away afterwards.
int DemoWithoutDisplay() {
  std::cout << "busline: no display found; playing bus level 0 of mode 0 headless with the "
               "autopilot on a temporary store\n";
  char dir[] = "/tmp/busline-demo-XXXXXX";
  if (!mkdtemp(dir)) {
    std::cerr << "busline: cannot make a temporary folder\n";
    return 2;
  }
  bl::app::HeadlessOptions o;
  o.storePath = std::string(dir) + "/save.db";
  o.autopilot = true;
  o.play = bl::app::PlayChoice{"bus", 0, 0};
  int code = bl::app::RunHeadless(o, std::cout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}

// Chooses the data folder for this run. Without one the game cannot show anything: it stops at
// once, with one line naming every folder it looked in.
bool FindGameData() {
  const bl::rt::DataDirSearch s =
      bl::rt::FindDataDir(std::getenv("BUSLINE_DATA_DIR"), bl::rt::ExecutablePath());
  if (!s.found.empty()) {
    bl::rt::SetAssetDir(s.found);
    return true;
  }
  std::string tried;
  for (const std::string& t : s.tried) tried += (tried.empty() ? "" : ", ") + t;
  std::cerr << "busline: no readable game data (levels/ and sounds/) found; looked in: " << tried
            << " (set BUSLINE_DATA_DIR to the data folder)\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = bl::app::ParseArgs(argc, argv);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "busline: " << *error << "\n" << bl::app::UsageText();
    return 2;
  }
  const auto& args = std::get<bl::app::ParsedArgs>(parsed);
  switch (args.mode) {
    case bl::app::ParsedArgs::Mode::Help:
      std::cout << bl::app::HelpText();
      return 0;
    case bl::app::ParsedArgs::Mode::Version:
      std::cout << bl::app::VersionText() << "\n";
      return 0;
    case bl::app::ParsedArgs::Mode::Store:
      return bl::app::RunStoreCommand(args.store, std::cout, std::cerr);
    case bl::app::ParsedArgs::Mode::Headless:
      if (!FindGameData()) return 2;
      return bl::app::RunHeadless(args.headless, std::cout);
    case bl::app::ParsedArgs::Mode::Desktop:
      if (!FindGameData()) return 2;
#if BL_HAVE_DESKTOP
      if (HaveDisplay()) return bl::app::RunDesktopGame(args.desktop);
#endif
      return DemoWithoutDisplay();
  }
  return 2;
}
