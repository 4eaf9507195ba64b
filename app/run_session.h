#pragma once
// What the headless player and the window do around every level run: record it as a replay
// (kept beside the store, or in a named file), keep its bus poses for a ghost, and set the
// level's ghost bus driving the best run so far when the ghost is on.
#include <optional>
#include <ostream>
#include <string>

#include "app/outcome_watch.h"
#include "app/replay.h"
#include "runtime/ui_system.h"
#include "scenes/ghost.h"

namespace bl::app {

// Gives the engine a recorded frame's inputs (its UI events go through `ui` when there is one).
void ApplyReplayFrame(Engine& engine, rt::UiSystem* ui, const ReplayFrame& f);

// "GhostRun": 1 shows the ghost of the level's best run.
inline constexpr std::string_view kGhostRunKey = "GhostRun";

struct RunSessionOptions {
  std::string storePath;         // where the replays folder sits beside
  std::string recordReplayPath;  // set: the run's replay goes here instead
  bool ghost = false;            // show the ghost whatever the store says
};

class RunSession {
 public:
  // `store` is the recording store the runtime uses (it notes what a run reads).
  RunSession(Engine& engine, RecordingStore& store, RunSessionOptions options, std::ostream& out);

  // Around every simulation frame.
  void BeforeFrame(double dt, bool hurry);
  void AfterFrame();
  // Player input given to the UI before the frame runs.
  void NotePress(std::string_view name);
  void NotePointer(ReplayEvent::Kind kind, int pointerId, Vec2 canvasPoint);
  // Notes every press, pointer event and shortcut fed into `ui` from now on (the window).
  void Observe(rt::UiSystem& ui);
  // Presses through `ui` and notes them.
  bool Press(rt::UiSystem& ui, std::string_view name);

  // Called once the outcome has settled (or with null when the run ended without one):
  // writes the replay. Later calls for the same run do nothing.
  void Finish(const Outcome* outcome, const std::string& resultLine);

  bool recording() const { return recording_; }
  const Replay& replay() const { return replay_; }
  // The run so far, as a replay of its frames up to now.
  Replay Snapshot() const;
  // While a replay shows, nothing is recorded. Resuming carries on with the same run in the
  // level the replay rebuilt (it stands exactly where the run was), set up at `levelStart`.
  void Suspend() { suspended_ = true; }
  void Resume(double levelStart);

 private:
  void StartLevel();
  void StartGhost();

  Engine& engine_;
  RecordingStore& store_;
  RunSessionOptions options_;
  std::ostream& out_;
  const void* levelKey_ = nullptr;
  bool recording_ = false;
  bool finished_ = false;
  bool suspended_ = false;
  int chances_ = -1;
  std::vector<scenes::GhostSample> ghostShown_;
  double levelStart_ = 0;
  ReplayFrame pending_;
  Time::Clock clockBefore_;               // as the frame about to run began
  std::optional<ReplayFrame> lastFrame_;  // the frame before a level is known to have begun
  Replay replay_;
  scenes::GhostRecorder ghostPath_;
};

}  // namespace bl::app
