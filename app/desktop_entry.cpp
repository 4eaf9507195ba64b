#include "app/desktop_entry.h"

#if BL_HAVE_DESKTOP
#include <iostream>
#include <memory>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "desktop/desktop_app.h"
#include "runtime/os_services.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"

namespace bl::app {

int RunDesktopGame(const DesktopOptionsArgs& options) {
  // Lines of the store and the OS services written before (or beside) the runtime's own log.
  Log hostLog;
  hostLog.SetSink([](const std::string& line) { std::cout << line << '\n'; });
  const std::string path = options.storePath.empty() ? rt::DefaultStorePath() : options.storePath;

  rt::RuntimeConfig config;
  config.store = std::make_unique<rt::SqliteStore>(path, hostLog);
  config.os = std::make_unique<rt::SystemOsServices>(hostLog);
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([](const std::string& line) { std::cout << line << '\n'; });
  scenes::RegisterGameScenes(runtime);
  if (options.play) StartLevel(runtime, *options.play);
  else runtime.scenes().LoadScene(0);

  desktop::DesktopOptions d;
  d.screenshotPath = options.screenshotPath;
  d.screenshotAfterS = options.screenshotAfter;
  d.frameReportSeconds = options.frameReportSeconds;
  scenes::Autopilot autopilot(runtime);
  if (options.autopilot) {
    d.onFrame = [&autopilot](rt::Runtime&, const desktop::FrameInfo&) { autopilot.Tick(); };
  }
  return desktop::RunDesktop(runtime, d);
}

}  // namespace bl::app
#endif
