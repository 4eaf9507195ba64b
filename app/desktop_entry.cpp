#include "app/desktop_entry.h"

#if BL_HAVE_DESKTOP
#include <iostream>
#include <memory>

#include "app/play_start.h"
#include "runtime/os_services.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "scenes/game_scenes.h"

namespace bl::app {

int RunDesktopGame(const DesktopOptionsArgs& options) {
  std::cerr << "busline: the window frontend is not built into this program yet\n";
  (void)options;
  return 2;
}

}  // namespace bl::app
#endif
