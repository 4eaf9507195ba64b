/*
 * Plays the game without a window, frame by frame on game time, until a level ends, a quit is
 * requested or the time limit is reached, and returns the exit code. RunHeadless plays on the
 * progress store, with the autopilot if asked, while a RunSession follows each frame. With a
 * replay file it hands over to RunReplay, which feeds recorded frames to a fresh runtime on a
 * store built from the replay. Both ask an OutcomeWatch after each simulated frame whether the
 * level has been decided.
 */
#include "app/headless_player.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "app/replay.h"
#include "app/run_session.h"
#include "runtime/asset_dir.h"
#include "runtime/runtime.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/cutscene_hurry.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#if BL_HAVE_DESKTOP
#include "desktop/audio_out.h"
#endif

namespace bl::app {

namespace {

// Returns 5 for a replay that cannot be read or does not fit this game, 2 when the --store file
// already exists, 3 on timeout, and otherwise 0 or 1 for the level's result. The refusals come
// before any store is created.
int RunReplay(const HeadlessOptions& options, std::ostream& out) {
  std::string error;
  auto replay = ReadReplayFile(options.replayPath, error);
  if (!replay) {
    out << "replay refused: " << error << '\n' << std::flush;
    return 5;
  }
  if (replay->gameVersion != GameVersion()) {
    out << "replay refused: " << options.replayPath << " was recorded by version "
        << replay->gameVersion << ", this is version " << GameVersion() << '\n'
        << std::flush;
    return 5;
  }
  if (replay->dataHash != GameDataHash(rt::AssetDir())) {
    out << "replay refused: " << options.replayPath
        << " was recorded on other game data (its levels or maps have changed since)\n"
        << std::flush;
    return 5;
  }

  // The replayed run plays on the store values it read; with --store they go into a new file,
  // so its outcome can be compared key by key with the recorded run's.
  rt::RuntimeConfig config;
  // Declared before the runtime, so it is destroyed after it: the runtime owns the store, and the
  // store was given this log.
  Log storeLog;
  storeLog.SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  if (!options.storePath.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(options.storePath, ec)) {
      out << "replay refused: --store " << options.storePath
          << " exists; a replay plays on a new store of its own\n"
          << std::flush;
      return 2;
    }
    auto file = std::make_unique<rt::SqliteStore>(options.storePath, storeLog);
    // The values must be in place before the level starts, and the file is filled while it is
    // still owned here.
    SeedStoreFromReplay(*replay, *file);
    config.store = std::move(file);
  } else {
    config.store = StoreFromReplay(*replay);
  }
  config.fixedFrameSeconds = replay->frames.empty() ? 1.0 / 60 : replay->frames.front().dt;
  // Written as a negation so that NaN is caught along with zero and negative values; NaN <= 0
  // would be false.
  if (!(config.fixedFrameSeconds > 0)) config.fixedFrameSeconds = 1.0 / 60;
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  rt::UiSystem ui(runtime);
  scenes::RegisterGameScenes(runtime);
  runtime.RestoreClock(replay->clock);
  StartLevel(runtime, replay->play);

  OutcomeWatch watch;
  size_t next = 0;
  // The clock has just been restored from the replay and need not start at zero, so the limit is
  // measured from here.
  const double start = runtime.time().time();
  while (runtime.time().time() - start < options.seconds) {
    double dt = runtime.fixedFrameSeconds();
    if (next < replay->frames.size()) {
      const ReplayFrame& f = replay->frames[next++];
      ApplyReplayFrame(runtime, &ui, f);
      dt = f.dt;
    } else {
      // After the last recorded frame the vehicle gets neutral controls and the fixed step, so the
      // game can still settle its outcome before the limit.
      runtime.vehicles().overrideControls = VehicleControls{};
    }
    runtime.RunFrame(dt);
    if (auto outcome = watch.AfterFrame(runtime)) {
      out << outcome->Line() << '\n' << std::flush;
      return outcome->complete ? 0 : 1;
    }
  }
  out << "result: timeout after " << options.seconds << " game seconds\n" << std::flush;
  return 3;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::ostream& out) {
  if (!options.replayPath.empty()) return RunReplay(options, out);

  // The store writes its own lines (a file moved aside, a failed write) before the runtime's
  // log exists; they go out the same way.
  Log storeLog;
  storeLog.SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  const std::string path = options.storePath.empty() ? rt::DefaultStorePath() : options.storePath;
  auto store = std::make_unique<rt::SqliteStore>(path, storeLog);
  if (store->heldElsewhere()) return 4;  // one game per store; the store's line said so

  rt::RuntimeConfig config;
  // The recording store wraps the file store but does not own it. store stays in this function
  // and, being declared before the runtime, outlives it.
  config.store = std::make_unique<RecordingStore>(*store);
  // At 50 fps each frame advances the game by 0.02 s. ParseArgs keeps fps between 1 and 1000, so
  // this does not divide by zero.
  config.fixedFrameSeconds = 1.0 / options.fps;
  rt::Runtime runtime(std::move(config));
  runtime.log().SetSink([&out](const std::string& line) { out << line << '\n' << std::flush; });
  rt::UiSystem ui(runtime);
  scenes::RegisterGameScenes(runtime);
  // The cast holds only because config.store was made a RecordingStore above; change both
  // together.
  RunSession session(runtime, static_cast<RecordingStore&>(runtime.store()),
                     {path, options.recordReplayPath, options.ghost}, out);

  if (options.play)
    StartLevel(runtime, *options.play);
  else
    runtime.scenes().LoadScene(0);

  scenes::Autopilot autopilot(runtime);
  autopilot.pressButton = [&ui, &session](std::string_view name) {
    return session.Press(ui, name);
  };
  OutcomeWatch watch;
#if BL_HAVE_DESKTOP
  // A recording mixes the sound on game time, with no sound card.
  desktop::AudioOut audio;
  if (!options.recordAudioPath.empty()) {
    desktop::AudioOutOptions ao;
    ao.useDevice = false;
    ao.recordPath = options.recordAudioPath;
    audio.Open(rt::AssetDir(), runtime.log(), ao);
  }
#else
  if (!options.recordAudioPath.empty())
    out << "--record-audio: this build has no sound mixer; nothing recorded\n";
#endif
  // Presented frames: what a window would show; with the hurry held a cut-scene shows fewer.
  uint64_t simulated = 0, presented = 0;
  auto hurryLine = [&] {
    if (options.hurry)
      out << "hurry: " << simulated << " frames simulated, " << presented << " presented\n";
  };
  // The limit is tested once per presented frame, so when several steps are simulated for one, the
  // run can pass it by a few frames.
  while (runtime.time().time() < options.seconds) {
    ++presented;
    const int steps = scenes::FramesPerPresent(runtime, options.hurry);
    for (int step = 0; step < steps; ++step) {
      ++simulated;
      if (options.autopilot) autopilot.Tick();
      // What the autopilot set is part of the frame's input.
      session.BeforeFrame(runtime.fixedFrameSeconds(), options.hurry);
      runtime.RunFrame();
      session.AfterFrame();
#if BL_HAVE_DESKTOP
      // Runs once per simulated frame with the same fixed step, so the sound keeps to game time
      // even when several frames are simulated for one presented.
      audio.Update(runtime, runtime.fixedFrameSeconds());
#endif
      if (auto outcome = watch.AfterFrame(runtime)) {
        const std::string line = outcome->Line();
        hurryLine();
        out << line << '\n' << std::flush;
        session.Finish(&*outcome, line);
        return outcome->complete ? 0 : 1;
      }
      if (runtime.os().quitRequested()) {
        out << "quit requested\n";
        // A null outcome tells the session that the run ended undecided, here and at the timeout.
        session.Finish(nullptr, "quit requested");
        return 3;
      }
    }
  }
  std::ostringstream timeout;
  timeout << "result: timeout after " << options.seconds << " game seconds";
  const std::string line = timeout.str();
  hurryLine();
  out << line << '\n' << std::flush;
  session.Finish(nullptr, line);
  return 3;
}

}  // namespace bl::app
