#include "app/headless_player.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"

namespace bl::app {

int RunHeadless(const HeadlessOptions& options, std::ostream& out) {
  // The store writes its own lines (a file moved aside, a failed write) before the runtime's
  // log exists; they go out the same way.
  Log storeLog;
  storeLog.SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  const std::string path = options.storePath.empty() ? rt::DefaultStorePath() : options.storePath;
  auto store = std::make_unique<rt::SqliteStore>(path, storeLog);

  rt::RuntimeConfig config;
  config.store = std::move(store);
  config.fixedFrameSeconds = 1.0 / options.fps;
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  rt::UiSystem ui(runtime);
  scenes::RegisterGameScenes(runtime);

  if (options.play) StartLevel(runtime, *options.play);
  else runtime.scenes().LoadScene(0);

  scenes::Autopilot autopilot(runtime);
  autopilot.pressButton = [&ui](std::string_view name) { return ui.PressByName(name); };
  OutcomeWatch watch;
  while (runtime.time().time() < options.seconds) {
    if (options.autopilot) autopilot.Tick();
    runtime.RunFrame();
    if (auto outcome = watch.AfterFrame(runtime)) {
      out << outcome->Line() << '\n' << std::flush;
      return outcome->complete ? 0 : 1;
    }
    if (runtime.os().quitRequested()) {
      out << "quit requested\n";
      break;
    }
  }
  if (runtime.time().time() >= options.seconds) {
    out << "result: timeout after " << options.seconds << " game seconds\n" << std::flush;
    return 3;
  }
  return 3;
}

}  // namespace bl::app
