#include "app/desktop_entry.h"

#if BL_HAVE_DESKTOP
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "desktop/desktop_app.h"
#include "desktop/model_viewer.h"
#include "desktop/options.h"
#include "runtime/os_services.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/cutscene_hurry.h"
#include "scenes/game_scenes.h"

namespace bl::app {

int RunDesktopGame(const DesktopOptionsArgs& options) {
  // Lines of the store and the OS services written before (or beside) the runtime's own log.
  Log hostLog;
  hostLog.SetSink([](const std::string& line) { std::cout << line << '\n'; });
  const std::string path = options.storePath.empty() ? rt::DefaultStorePath() : options.storePath;

  rt::RuntimeConfig config;
  auto store = std::make_unique<rt::SqliteStore>(path, hostLog);
  if (store->heldElsewhere()) return 4;  // one game per store; the store's line said so
  config.store = std::move(store);
  config.os = std::make_unique<rt::SystemOsServices>(hostLog);
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([](const std::string& line) { std::cout << line << '\n'; });
  scenes::RegisterGameScenes(runtime);
  if (!options.viewModel.empty()) {
    const std::string name = options.viewModel;
    runtime.RegisterScene("ModelViewer", [name](Scene& s) { desktop::BuildModelViewer(s, name); });
    runtime.scenes().LoadScene("ModelViewer");
  } else if (options.play) {
    StartLevel(runtime, *options.play);
  } else {
    runtime.scenes().LoadScene(0);
  }

  desktop::DesktopOptions d;
  d.screenshotPath = options.screenshotPath;
  d.screenshotAfterS = options.screenshotAfter;
  d.frameReportSeconds = options.frameReportSeconds;
  // The player's options and controller mappings live in the config folder, apart from the
  // progress store.
  d.optionsPath = desktop::ConfigFolder() + "/options.txt";
  d.controllerMappingsPath = desktop::ConfigFolder() + "/gamecontrollerdb.txt";
  d.framesPerPresent = [](rt::Runtime& rt, bool held) {
    return scenes::FramesPerPresent(rt, held);
  };
  d.recordAudioPath = options.recordAudioPath;
  d.advertPlaceholders = options.advertPlaceholders;
  // Runs for pictures, timings or the autopilot have nobody to read the card.
  d.firstRunCard =
      !options.autopilot && options.screenshotPath.empty() && options.frameReportSeconds <= 0;
  scenes::Autopilot autopilot(runtime);
  // The window's UI system exists only while the window runs: the autopilot presses through it
  // (the cargo choice) as the mouse would.
  rt::UiSystem* ui = nullptr;
  // The window stays open after a level; the result line says how the autopilot's level ended.
  OutcomeWatch watch;
  bool reported = false;  // the watch repeats a settled outcome every frame
  if (options.autopilot) {
    autopilot.pressButton = [&ui](std::string_view name) { return ui && ui->PressByName(name); };
    d.onFrame = [&](rt::Runtime& rt, const desktop::FrameInfo& f) {
      ui = f.ui;
      std::optional<Outcome> outcome = watch.AfterFrame(rt);
      if (outcome && !reported) std::cout << outcome->Line() << std::endl;
      reported = outcome.has_value();
      autopilot.Tick();
    };
  }
  return desktop::RunDesktop(runtime, d);
}

}  // namespace bl::app
#endif
