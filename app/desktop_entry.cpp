#include "app/desktop_entry.h"

#if BL_HAVE_DESKTOP
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "app/replay_viewer.h"
#include "app/run_session.h"
#include "desktop/desktop_app.h"
#include "desktop/model_viewer.h"
#include "desktop/options.h"
#include "runtime/asset_dir.h"
#include "runtime/os_services.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/cutscene_hurry.h"
#include "scenes/game_scenes.h"
#include "scenes/replay_buttons.h"

namespace bl::app {

int RunDesktopGame(const DesktopOptionsArgs& options) {
  // Lines of the store and the OS services written before (or beside) the runtime's own log.
  Log hostLog;
  hostLog.SetSink([](const std::string& line) { std::cout << line << '\n'; });
  const std::string path = options.storePath.empty() ? rt::DefaultStorePath() : options.storePath;

  rt::RuntimeConfig config;
  auto saved = std::make_unique<rt::SqliteStore>(path, hostLog);
  if (saved->heldElsewhere()) return 4;  // one game per store; the store's line said so
  config.store = std::make_unique<RecordingStore>(*saved);
  config.os = std::make_unique<rt::SystemOsServices>(hostLog);
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([](const std::string& line) { std::cout << line << '\n'; });
  RunSession session(runtime, static_cast<RecordingStore&>(runtime.store()),
                     {path, options.recordReplayPath, options.ghost}, std::cout);
  ReplayViewer viewer(runtime, std::cout);
  // The window's UI system exists only while the window runs: the autopilot and the replays
  // press through it as the mouse would.
  rt::UiSystem* ui = nullptr;
  scenes::SetReplayHandler([&](scenes::ReplayRequest request) {
    if (viewer.active()) return;
    Replay run = session.Snapshot();
    const size_t frames = run.frames.size();
    size_t from = 0, to = frames;
    if (request == scenes::ReplayRequest::LastSeconds) {
      // The ten seconds before the last hit (or before now, when nothing was hit), and one after.
      const size_t hit = run.lastHitFrame ? *run.lastHitFrame : (frames ? frames - 1 : 0);
      const size_t span =
          static_cast<size_t>(10.0 / (run.frames.empty() ? 1.0 / 60 : run.frames.back().dt));
      from = hit > span ? hit - span : 0;
      to = std::min(frames, hit + span / 10 + 1);
    }
    if (viewer.Begin(std::move(run), from, to)) session.Suspend();
  });
  scenes::RegisterGameScenes(runtime);
  if (!options.viewModel.empty()) {
    const std::string name = options.viewModel;
    runtime.RegisterScene("ModelViewer", [name](Scene& s) { desktop::BuildModelViewer(s, name); });
    runtime.scenes().LoadScene("ModelViewer");
  } else if (options.play) {
    StartLevel(runtime, *options.play);
  } else if (!options.watchReplayPath.empty()) {
    // Shown from the first frame, once the window's UI system exists.
  } else {
    runtime.scenes().LoadScene(0);
  }

  desktop::DesktopOptions d;
  d.screenshotPath = options.screenshotPath;
  d.screenshotAfterS = options.screenshotAfter;
  d.frameReportSeconds = options.frameReportSeconds;
  // Times each 3D pass in the frame report (each waited for, so the frame is a little slower).
  d.profilePasses = std::getenv("BL_PROFILE_PASSES") != nullptr;
  if (const char* ms = std::getenv("BL_LONG_FRAME_MS")) d.longFrameMs = std::atof(ms);
  // BL_RENDER_SCALE=1 measures the full-size view (0.3 to 1; anything else is ignored).
  if (const char* scale = std::getenv("BL_RENDER_SCALE")) {
    const float v = std::strtof(scale, nullptr);
    if (v >= 0.3f && v <= 1.0f) d.fixedRenderScale = v;
  }
  // The player's options and controller mappings live in the config folder, apart from the
  // progress store.
  d.optionsPath = desktop::ConfigFolder() + "/options.txt";
  d.controllerMappingsPath = desktop::ConfigFolder() + "/gamecontrollerdb.txt";
  bool hurry = false;
  d.framesPerPresent = [&](rt::Runtime& rt, bool held) {
    if (viewer.active()) return viewer.FramesPerPresent();
    hurry = held;
    return scenes::FramesPerPresent(rt, held);
  };
  d.recordAudioPath = options.recordAudioPath;
  d.advertPlaceholders = options.advertPlaceholders;
  // Runs for pictures, timings or the autopilot have nobody to read the card.
  d.firstRunCard =
      !options.autopilot && options.screenshotPath.empty() && options.frameReportSeconds <= 0;
  // Every level run is recorded frame by frame; while a replay shows, it feeds the frames.
  OutcomeWatch runWatch;
  d.beforeSimFrame = [&](rt::Runtime&, double dt) {
    if (viewer.active()) return viewer.BeforeSimFrame(ui, dt);
    session.BeforeFrame(dt, hurry);
    return dt;
  };
  d.afterSimFrame = [&](rt::Runtime& rt) {
    if (viewer.active()) {
      viewer.AfterSimFrame();
      return;
    }
    session.AfterFrame();
    if (auto outcome = runWatch.AfterFrame(rt)) session.Finish(&*outcome, outcome->Line());
  };
  d.liveInput = [&] { return !viewer.active(); };
  d.onKey = [&](Key key, bool down) { return viewer.OnKey(key, down); };

  scenes::Autopilot autopilot(runtime);
  // The window stays open after a level; the result line says how the autopilot's level ended.
  OutcomeWatch watch;
  bool reported = false;  // the watch repeats a settled outcome every frame
  if (options.autopilot)
    autopilot.pressButton = [&ui](std::string_view name) { return ui && ui->PressByName(name); };
  double lastRealTime = 0;
  d.onFrame = [&](rt::Runtime& rt, const desktop::FrameInfo& f) {
    if (f.ui && !f.ui->observer) {
      ui = f.ui;
      session.Observe(*ui);
    }
    viewer.AfterPresent(f.realTimeS - lastRealTime);
    lastRealTime = f.realTimeS;
    if (viewer.justEnded()) {
      // The replay left the level where the run was; the player carries on with it.
      viewer.ClearEnded();
      if (ui) ui->CancelAll();
      session.Resume(viewer.levelStart());
    }
    if (viewer.active() || !options.autopilot) return;
    std::optional<Outcome> outcome = watch.AfterFrame(rt);
    if (outcome && !reported) std::cout << outcome->Line() << std::endl;
    reported = outcome.has_value();
    autopilot.Tick();
  };
  std::optional<Replay> toWatch;
  if (!options.watchReplayPath.empty()) {
    std::string error;
    toWatch = ReadReplayFile(options.watchReplayPath, error);
    if (!toWatch) {
      std::cout << "replay refused: " << error << std::endl;
      return 5;
    }
    if (toWatch->gameVersion != GameVersion() ||
        toWatch->dataHash != GameDataHash(rt::AssetDir())) {
      std::cout << "replay refused: " << options.watchReplayPath
                << " was recorded by another version or on other game data" << std::endl;
      return 5;
    }
    auto frameHook = d.onFrame;
    d.onFrame = [&, frameHook](rt::Runtime& rt, const desktop::FrameInfo& f) {
      if (toWatch && f.ui) {
        ui = f.ui;
        const size_t frames = toWatch->frames.size();
        if (viewer.Begin(std::move(*toWatch), 0, frames)) session.Suspend();
        toWatch.reset();
      }
      frameHook(rt, f);
    };
  }
  const int code = desktop::RunDesktop(runtime, d);
  scenes::SetReplayHandler({});
  if (ui) ui->observer = {};
  // A run still going when the window closes is kept as the last run.
  session.Finish(nullptr, "window closed");
  return code;
}

}  // namespace bl::app
#endif
