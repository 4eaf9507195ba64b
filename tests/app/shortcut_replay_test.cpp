// The shortcut keys (pause, horn, lights, indicators) go through the UI system as the window
// sends them, so a run that uses them is recorded with them and replays to the same result.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "app/replay.h"
#include "app/run_session.h"
#include "platform/ui.h"
#include "runtime/memory_store.h"
#include "runtime/runtime.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "tests/app/program_run.h"

namespace bl::test {
namespace {

std::string ResultLine(const std::string& out) {
  const size_t at = out.rfind("result: ");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

using ShortcutReplay = ProgramTest;

TEST_F(ShortcutReplay, ARunPausedAndHonkedByKeyReplaysToTheSameResultLine) {
  // Recorded as the window records it: the session observes the UI system, the autopilot
  // drives and presses through it, and the keys' shortcuts arrive between frames.
  rt::MemoryStore backing;
  rt::RuntimeConfig config;
  config.store = std::make_unique<app::RecordingStore>(backing);
  rt::Runtime runtime(std::move(config));
  rt::UiSystem ui(runtime);
  scenes::RegisterGameScenes(runtime);
  std::ostringstream out;
  app::RunSession session(runtime, static_cast<app::RecordingStore&>(runtime.store()),
                          {Store(), Path("run.blreplay"), false}, out);
  session.Observe(ui);
  ASSERT_TRUE(app::StartLevel(runtime, {"bus", 0, 0}));
  scenes::Autopilot autopilot(runtime);
  autopilot.pressButton = [&ui](std::string_view name) { return ui.PressByName(name); };

  // The keys pressed and let go, by frame; every press must find its control.
  struct Key {
    int frame;
    std::string_view action;
    bool down;
  };
  const Key keys[] = {
      {900, ui_actions::Lights, true},
      {901, ui_actions::Lights, false},
      {960, ui_actions::Horn, true},
      {1020, ui_actions::Horn, false},
      {1100, ui_actions::Pause, true},
      {1101, ui_actions::Pause, false},
      {1400, ui_actions::Pause, true},  // resumes: the pause button is hidden while paused
      {1401, ui_actions::Pause, false},
      {1500, ui_actions::LeftIndicator, true},
      {1501, ui_actions::LeftIndicator, false},
  };
  app::OutcomeWatch watch;
  std::string line;
  for (int frame = 0; frame < 200 * 60 && line.empty(); ++frame) {
    for (const Key& k : keys) {
      if (k.frame != frame) continue;
      const bool taken = ui.RunAction(k.action, k.down);
      if (k.down) {
        EXPECT_TRUE(taken) << k.action << " at frame " << frame;
      }
    }
    autopilot.Tick();
    session.BeforeFrame(runtime.fixedFrameSeconds(), false);
    runtime.RunFrame();
    session.AfterFrame();
    if (auto outcome = watch.AfterFrame(runtime)) {
      line = outcome->Line();
      session.Finish(&*outcome, line);
    }
  }
  ASSERT_FALSE(line.empty()) << out.str();

  std::string error;
  auto replay = app::ReadReplayFile(Path("run.blreplay"), error);
  ASSERT_TRUE(replay) << error;
  int shortcuts = 0;
  for (const app::ReplayFrame& f : replay->frames)
    for (const app::ReplayEvent& e : f.events)
      shortcuts += e.kind == app::ReplayEvent::Kind::ShortcutDown ||
                   e.kind == app::ReplayEvent::Kind::ShortcutUp;
  EXPECT_EQ(shortcuts, static_cast<int>(std::size(keys)));

  ProgramRun replayed = Busline("--headless --replay " + Path("run.blreplay"));
  EXPECT_EQ(ResultLine(replayed.out), line) << replayed.out;

  // Without its shortcuts the same run ends otherwise: they are what the replay needed.
  for (app::ReplayFrame& f : replay->frames)
    std::erase_if(f.events, [](const app::ReplayEvent& e) {
      return e.kind == app::ReplayEvent::Kind::ShortcutDown ||
             e.kind == app::ReplayEvent::Kind::ShortcutUp;
    });
  ASSERT_TRUE(app::WriteReplayFile(Path("stripped.blreplay"), *replay, error)) << error;
  ProgramRun stripped = Busline("--headless --replay " + Path("stripped.blreplay"));
  EXPECT_NE(ResultLine(stripped.out), line) << stripped.out;
}

}  // namespace
}  // namespace bl::test
