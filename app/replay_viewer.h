#pragma once
// Showing a replay in the window. The level is built again and the recorded frames are fed to
// it on a scratch store, so what plays is the run itself, traffic and all. Frames before the
// part to show run unseen; once the replay has run to its last frame the level stands exactly
// where the player left it, so leaving the replay hands the same level back, on the real store.
#include <memory>
#include <ostream>
#include <string>

#include "app/replay.h"
#include "platform/input.h"
#include "runtime/runtime.h"
#include "runtime/ui_system.h"

namespace bl::app {

class ReplayViewer {
 public:
  enum class View { Chase, Orbit, Roadside };
  enum class Speed { Half, Normal, Fast };

  ReplayViewer(rt::Runtime& runtime, std::ostream& log) : runtime_(runtime), log_(log) {}

  // Starts showing `replay` from frame `showFrom` to frame `showTo` (the frames before and after
  // run unseen); false (with a line) when it does not fit this game.
  bool Begin(Replay replay, size_t showFrom, size_t showTo);
  bool active() const { return active_; }
  // True once the replay has handed the level back (and until the next Begin).
  bool justEnded() const { return ended_; }
  void ClearEnded() { ended_ = false; }
  // When the rebuilt level was set up (game time), for whoever carries on with it.
  double levelStart() const { return levelStart_; }

  // Simulation frames to run for the next frame shown.
  int FramesPerPresent();
  // Feeds the next recorded frame; returns its frame time.
  double BeforeSimFrame(rt::UiSystem* ui, double measuredDt);
  void AfterSimFrame();
  // After each shown frame: the replay camera and caption, and the end.
  void AfterPresent(double realDt);
  // Space pauses, C changes the camera, up and down change the speed, Escape leaves.
  bool OnKey(Key key, bool down);

  View view() const { return view_; }
  Speed speed() const { return speed_; }
  bool paused() const { return paused_; }
  size_t frame() const { return next_; }
  size_t frameCount() const { return replay_.frames.size(); }

 private:
  void Leave();
  void HandBack();
  void UpdateCaption();
  GameObject* PlayerVehicle();

  rt::Runtime& runtime_;
  std::ostream& log_;
  Replay replay_;
  std::unique_ptr<Store> liveStore_;
  bool active_ = false;
  bool ended_ = false;
  bool leaving_ = false;  // run the rest unseen, then hand back
  size_t next_ = 0;
  size_t showFrom_ = 0;
  size_t showTo_ = 0;
  uint64_t presents_ = 0;
  View view_ = View::Chase;
  Speed speed_ = Speed::Normal;
  bool paused_ = false;
  double levelStart_ = 0;
  bool haveLevelStart_ = false;
  float orbitDeg_ = 0;
  Vec3 roadside_{};
  bool haveRoadside_ = false;
  Ref<GameObject> camera_;
  Ref<GameObject> caption_;
  Ref<GameObject> vehicle_;
};

}  // namespace bl::app
