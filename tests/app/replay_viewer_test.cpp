// Showing a replay inside the running game: the level is rebuilt on a scratch store and the run
// fed to it again, so once it has played to its last frame the level stands exactly where the
// player left it, and the player carries on from there on the real store.
#include "app/replay_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/outcome_watch.h"
#include "app/play_start.h"
#include "app/run_session.h"
#include "levels/game_managar.h"
#include "runtime/memory_store.h"
#include "runtime/runtime.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"

namespace bl::test {
namespace {

constexpr double kDt = 1.0 / 60;

struct Where {
  Vec3 bus;
  int chances = 0;
  double time = 0;
  bool complete = false;
};

// A game as the window runs it: a recording session around every frame.
class Game {
 public:
  explicit Game(const std::string& tag) {
    dir_ = std::filesystem::temp_directory_path() /
           ("busline-viewer-" + std::to_string(::getpid()) + "-" + tag);
    std::filesystem::create_directories(dir_);
    rt::RuntimeConfig config;
    config.store = std::make_unique<app::RecordingStore>(saved_);
    config.fixedFrameSeconds = kDt;
    runtime_ = std::make_unique<rt::Runtime>(std::move(config));
    ui_ = std::make_unique<rt::UiSystem>(*runtime_);
    scenes::RegisterGameScenes(*runtime_);
    session_ = std::make_unique<app::RunSession>(
        *runtime_, static_cast<app::RecordingStore&>(runtime_->store()),
        app::RunSessionOptions{(dir_ / "save.db").string(), "", false}, log_);
    pilot_ = std::make_unique<scenes::Autopilot>(*runtime_);
    pilot_->pressButton = [this](std::string_view n) { return session_->Press(*ui_, n); };
  }
  ~Game() { std::filesystem::remove_all(dir_); }

  // One frame of play: the autopilot drives, the session records.
  void Play() {
    pilot_->Tick();
    session_->BeforeFrame(kDt, false);
    runtime_->RunFrame(kDt);
    session_->AfterFrame();
  }
  Where Now() {
    Game_Managar* gm = Game_Managar::Instance.get();
    Where w;
    w.time = runtime_->time().time();
    if (!gm) return w;
    w.chances = gm->chances();
    w.complete = gm->LevelCompletePenal && gm->LevelCompletePenal->activeInHierarchy();
    for (const auto& b : gm->AllBuses)
      if (b && b->activeInHierarchy()) w.bus = b->transform().position();
    return w;
  }
  // Shows the run so far from `from` to `to`, as the window does, until it hands back.
  void Watch(size_t from, size_t to) {
    app::ReplayViewer viewer(*runtime_, log_);
    const bool began = viewer.Begin(session_->Snapshot(), from, to);
    EXPECT_TRUE(began) << log_.str();
    if (!began) return;
    session_->Suspend();
    int presents = 0;
    while (viewer.active() && presents++ < 100000) {
      const int n = viewer.FramesPerPresent();
      for (int i = 0; i < n; ++i) {
        const double dt = viewer.BeforeSimFrame(ui_.get(), kDt);
        runtime_->RunFrame(dt);
        viewer.AfterSimFrame();
      }
      viewer.AfterPresent(kDt);
    }
    EXPECT_TRUE(viewer.justEnded());
    ui_->CancelAll();
    session_->Resume(viewer.levelStart());
  }

  // Plays until the completion panel shows (at most `limitS`), then `afterS` more.
  void PlayToEnd(double limitS, double afterS) {
    for (int f = 0; !Now().complete && f < limitS * 60; ++f) Play();
    for (int f = 0; f < afterS * 60; ++f) Play();
  }
  double LevelSeconds() { return runtime_->time().time() - session_->Snapshot().clock.time; }

  std::filesystem::path dir_;
  rt::MemoryStore saved_;
  std::ostringstream log_;
  std::unique_ptr<rt::Runtime> runtime_;
  std::unique_ptr<rt::UiSystem> ui_;
  std::unique_ptr<app::RunSession> session_;
  std::unique_ptr<scenes::Autopilot> pilot_;
};

TEST(InGameReplay, AfterTheWholeRunTheLevelStandsWhereItWasAndNothingIsPaidTwice) {
  Game g("whole");
  app::StartLevel(*g.runtime_, {"bus", 1, 1});
  g.PlayToEnd(400, 4);  // the reward is paid
  const Where before = g.Now();
  ASSERT_TRUE(before.complete);
  const int coins = g.saved_.GetInt(keys::TotalCoins);
  ASSERT_GT(coins, 0);

  g.Watch(0, g.session_->Snapshot().frames.size());
  const Where after = g.Now();
  EXPECT_TRUE(after.complete);
  EXPECT_EQ(after.time, before.time);
  EXPECT_EQ(after.chances, before.chances);
  EXPECT_NEAR((after.bus - before.bus).Magnitude(), 0.0f, 1e-4f);
  EXPECT_EQ(g.saved_.GetInt(keys::TotalCoins), coins) << "the replay paid on a store of its own";
}

TEST(InGameReplay, TheLastSecondsMidRunHandTheSameLevelBackAndItEndsAsWithoutThem) {
  // The same level played through without a look back, for comparison.
  Game straight("straight");
  app::StartLevel(*straight.runtime_, {"bus", 1, 1});
  straight.PlayToEnd(400, 0);
  const Where plain = straight.Now();
  const double plainSeconds = straight.LevelSeconds();
  straight.PlayToEnd(0, 6);

  Game g("interrupted");
  app::StartLevel(*g.runtime_, {"bus", 1, 1});
  for (int i = 0; i < 60 * 30; ++i) g.Play();  // half a minute in
  const Where midway = g.Now();
  const size_t now = g.session_->Snapshot().frames.size();
  g.Watch(now - 600, now);
  EXPECT_NEAR((g.Now().bus - midway.bus).Magnitude(), 0.0f, 1e-4f);
  EXPECT_EQ(g.Now().time, midway.time);

  g.PlayToEnd(400, 0);
  const Where end = g.Now();
  ASSERT_TRUE(end.complete);
  EXPECT_EQ(g.LevelSeconds(), plainSeconds);
  EXPECT_EQ(end.chances, plain.chances);
  EXPECT_NEAR((end.bus - plain.bus).Magnitude(), 0.0f, 1e-4f);
  g.PlayToEnd(0, 6);
  EXPECT_EQ(g.saved_.GetInt(keys::TotalCoins), straight.saved_.GetInt(keys::TotalCoins));
}

}  // namespace
}  // namespace bl::test
