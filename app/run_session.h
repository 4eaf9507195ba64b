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
  // Presses through `ui` and notes them.
  bool Press(rt::UiSystem& ui, std::string_view name);

  // Called once the outcome has settled (or with null when the run ended without one):
  // writes the replay. Later calls for the same run do nothing.
  void Finish(const Outcome* outcome, const std::string& resultLine);

  bool recording() const { return recording_; }
  const Replay& replay() const { return replay_; }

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
  double levelStart_ = 0;
  ReplayFrame pending_;
  std::optional<ReplayFrame> lastFrame_;  // the frame before a level is known to have begun
  Replay replay_;
  scenes::GhostRecorder ghostPath_;
};

}  // namespace bl::app
