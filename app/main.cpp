// busline: the desktop game, the headless player and the store tool.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "app/cli.h"
#include "app/headless_player.h"
#include "app/store_tool.h"
#if BL_HAVE_DESKTOP
#include "app/desktop_entry.h"
#endif

namespace {

bool HaveDisplay() {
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
      std::cout << bl::app::UsageText();
      return 0;
    case bl::app::ParsedArgs::Mode::Store:
      return bl::app::RunStoreCommand(args.store, std::cout, std::cerr);
    case bl::app::ParsedArgs::Mode::Headless:
      return bl::app::RunHeadless(args.headless, std::cout);
    case bl::app::ParsedArgs::Mode::Desktop:
#if BL_HAVE_DESKTOP
      if (HaveDisplay()) return bl::app::RunDesktopGame(args.desktop);
#endif
      return DemoWithoutDisplay();
  }
  return 2;
}
