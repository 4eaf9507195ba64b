/*
 * Plays a recorded run back through the live runtime and then gives the level back to the player.
 * Begin swaps in a scratch store and rebuilds the level. After that each shown frame asks
 * FramesPerPresent how many simulation frames to run, BeforeSimFrame and AfterSimFrame wrap each
 * of them, and AfterPresent follows. The index next_ ties these together: it is the next recorded
 * frame to feed, and comparing it with showFrom_, showTo_ and the frame count decides between
 * skipping, showing and ending. The recorded frames run in order to the last one even when the
 * player leaves early, because the level handed back is the state they produce.
 */
#include "app/replay_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/play_start.h"
#include "app/run_session.h"
#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "platform/render.h"
#include "runtime/asset_dir.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"

namespace bl::app {

namespace {
// Frames run unseen per shown frame when skipping ahead: fast, and the window stays alive.
constexpr int kSkipFramesPerPresent = 900;
// One orbit takes about 16 seconds, 360 / 22.
constexpr float kOrbitRadius = 15, kOrbitHeight = 6, kOrbitDegPerS = 22;
}  // namespace

// The checks come before any state changes, so a refused replay leaves the runtime and its store
// as they were. Version and data hash must both match, since recorded inputs repeat a run only on
// the same code and data.
bool ReplayViewer::Begin(Replay replay, size_t showFrom, size_t showTo) {
  if (active_) return false;
  if (replay.gameVersion != GameVersion() || replay.dataHash != GameDataHash(rt::AssetDir())) {
    log_ << "replay: this run was recorded on another version or other game data\n";
    return false;
  }
  // The size() - 1 used for showFrom_ below needs at least one frame.
  if (replay.frames.empty()) {
    log_ << "replay: nothing of this run was recorded\n";
    return false;
  }
  replay_ = std::move(replay);
  // The real store is parked in liveStore_ until HandBack, so whatever the replayed level writes
  // lands in the scratch store. Store and clock are both in place before StartLevel, so the level
  // starts from the recorded values.
  liveStore_ = runtime_.ReplaceStore(StoreFromReplay(replay_));
  runtime_.RestoreClock(replay_.clock);
  StartLevel(runtime_, replay_.play);
  active_ = true;
  ended_ = leaving_ = paused_ = false;
  next_ = 0;
  // Keeps showFrom_ < showTo_ <= frame count, so at least one frame is shown. With 100 frames, a
  // request for 250 to 300 becomes 99 to 100.
  showFrom_ = std::min(showFrom, replay_.frames.size() - 1);
  showTo_ = std::clamp(showTo, showFrom_ + 1, replay_.frames.size());
  presents_ = 0;
  view_ = View::Chase;
  speed_ = Speed::Normal;
  haveLevelStart_ = haveRoadside_ = false;
  camera_.reset();
  caption_.reset();
  vehicle_.reset();
  log_ << "replay: " << replay_.play.flow << " " << replay_.play.mode << " " << replay_.play.level
       << ", frames " << showFrom_ << " to " << replay_.frames.size() << "\n";
  return true;
}

// The order of the tests matters: leaving and skipping come before the pause, so a paused replay
// still runs its unseen parts. Zero means the same picture is presented again without simulating.
int ReplayViewer::FramesPerPresent() {
  if (!active_) return 1;
  const size_t left = replay_.frames.size() - next_;
  if (left == 0) return 0;
  if (leaving_ || next_ >= showTo_)
    return static_cast<int>(std::min<size_t>(left, kSkipFramesPerPresent));
  // Capped at the distance to showFrom_, so the skip stops exactly on it: for showFrom_ 2000 the
  // batches are 900, 900 and 200.
  if (next_ < showFrom_)
    return static_cast<int>(std::min<size_t>(showFrom_ - next_, kSkipFramesPerPresent));
  if (paused_) return 0;
  switch (speed_) {
    // Advances on even presents only, so each simulated frame stays up for two shown ones.
    case Speed::Half:
      return presents_ % 2 == 0 ? 1 : 0;
    case Speed::Normal:
      return 1;
    case Speed::Fast:
      return static_cast<int>(std::min<size_t>(left, 4));
  }
  return 1;
}

// Returning the recorded dt in place of the measured one makes the simulation take the same steps
// as the run did. Once the frames are used up, or with no replay active, the measured time passes
// through.
double ReplayViewer::BeforeSimFrame(rt::UiSystem* ui, double measuredDt) {
  if (!active_ || next_ >= replay_.frames.size()) return measuredDt;
  const ReplayFrame& f = replay_.frames[next_++];
  ApplyReplayFrame(runtime_, ui, f);
  return f.dt;
}

// Latches the game time after the first frame in which a bus or cargo manager exists.
// RunSession::AfterFrame takes its own level start at the same point of a run.
void ReplayViewer::AfterSimFrame() {
  if (!active_ || haveLevelStart_) return;
  if (Game_Managar::Instance || Game_Controller::instance) {
    levelStart_ = runtime_.time().time();
    haveLevelStart_ = true;
  }
}

// Searches all objects only when the remembered vehicle is gone or inactive. The first live,
// player-controlled match wins, and null is possible while none exists.
GameObject* ReplayViewer::PlayerVehicle() {
  if (GameObject* v = vehicle_.get(); v && v->activeInHierarchy()) return v;
  vehicle_.reset();
  runtime_.ForEachObject([this](GameObject& o) {
    if (vehicle_ || !o.activeInHierarchy()) return;
    if (auto* vc = o.GetComponent<VehicleController>(); vc && vc->playerControlled && vc->isLive())
      vehicle_ = &o;
  });
  return vehicle_.get();
}

void ReplayViewer::AfterPresent(double realDt) {
  if (!active_) return;
  ++presents_;
  // The end is noticed here, after the last recorded frame has been presented, and not in the
  // middle of a batch of simulation frames.
  if (next_ >= replay_.frames.size()) {
    HandBack();
    return;
  }
  Scene* scene = runtime_.loadedScene(replay_.play.flow == "bus" ? "BusGameScene" : "GameScene");
  if (!scene) return;  // the level is still loading
  if (!camera_) {
    GameObject& cam = scene->CreateObject("ReplayCamera");
    Camera& c = cam.AddComponent<Camera>();
    c.depth = 1000;  // over the level's own cameras while it shows
    c.farClip = 1500;
    // Created switched off; the code below turns it on only for the orbit and roadside views with
    // a vehicle to look at. In the chase view the level's own cameras show the picture.
    cam.SetActive(false);
    camera_ = &cam;
  }
  if (!caption_) {
    GameObject& canvas = scenes::ui::Canvas(*scene, "ReplayCaption", 900);
    // Up under the indicator cluster, between the job read-outs and the mini-map: the bottom
    // of the picture holds the speedometer and the hint line.
    scenes::ui::Text(*scene, canvas, "ReplayCaptionText", "", {0, 330}, {1200, 50}, 30,
                     scenes::ui::Rgba(255, 235, 120));
    caption_ = &canvas;
  }
  UpdateCaption();

  GameObject* cam = camera_.get();
  GameObject* target = PlayerVehicle();
  if (!cam) return;
  cam->SetActive(view_ != View::Chase && target);
  if (view_ == View::Chase || !target) return;
  const Vec3 at = target->transform().position() + Vec3{0, 1.5f, 0};
  Vec3 eye;
  if (view_ == View::Orbit) {
    // Uses real time, so the camera turns at the same rate at 1/2x and 4x, and it stands still
    // while paused.
    if (!paused_) orbitDeg_ += kOrbitDegPerS * static_cast<float>(realDt);
    const float a = orbitDeg_ * kDegToRad;
    eye = at + Vec3{std::sin(a) * kOrbitRadius, kOrbitHeight, std::cos(a) * kOrbitRadius};
  } else {
    // A spot beside the road ahead; a new one once the bus has gone well past it.
    if (!haveRoadside_ || (roadside_ - at).Magnitude() > 45) {
      // The new spot is about 31 units from the aim point (30 ahead, 8 to the side, 1 up), inside
      // the limit of 45, so it holds until the vehicle has driven by.
      const Vec3 ahead = target->transform().forward() * 30.0f;
      const Vec3 side = target->transform().right() * 8.0f;
      roadside_ = at + ahead + side + Vec3{0, 1.0f, 0};
      haveRoadside_ = true;
    }
    eye = roadside_;
  }
  cam->transform().SetPositionAndRotation(eye, Quat::LookRotation(at - eye));
}

void ReplayViewer::UpdateCaption() {
  GameObject* canvas = caption_.get();
  if (!canvas) return;
  UiText* text = canvas->GetComponentInChildren<UiText>();
  if (!text) return;
  const char* speed = speed_ == Speed::Half ? "1/2x" : speed_ == Speed::Normal ? "1x" : "4x";
  const char* view = view_ == View::Chase ? "chase" : view_ == View::Orbit ? "orbit" : "roadside";
  char line[200];
  // The same conditions under which FramesPerPresent skips; keep the two in step, or the caption
  // will offer controls while frames run unseen.
  if (leaving_ || next_ < showFrom_ || next_ >= showTo_)
    std::snprintf(line, sizeof line, "REPLAY  skipping ahead...");
  else
    std::snprintf(line, sizeof line,
                  "REPLAY %s  %s camera    Space: %s   C: camera   Up/Down: speed   Esc: back",
                  paused_ ? "paused" : speed, view, paused_ ? "play" : "pause");
  text->text = line;
}

// Returns true when the key was consumed, which during a replay includes key releases and keys
// with no function here.
bool ReplayViewer::OnKey(Key key, bool down) {
  if (!active_) return false;
  if (!down) return true;  // every key belongs to the replay while it shows
  switch (key) {
    case Key::Space:
      paused_ = !paused_;
      break;
    case Key::C:
      view_ = view_ == View::Chase   ? View::Orbit
              : view_ == View::Orbit ? View::Roadside
                                     : View::Chase;
      // Makes the roadside view pick a fresh spot next time instead of returning to an old one.
      haveRoadside_ = false;
      break;
    case Key::Up:
      speed_ = speed_ == Speed::Half ? Speed::Normal : Speed::Fast;
      break;
    case Key::Down:
      speed_ = speed_ == Speed::Fast ? Speed::Normal : Speed::Half;
      break;
    case Key::Escape:
      Leave();
      break;
    default:
      break;
  }
  UpdateCaption();
  return true;
}

// Does not stop at once: FramesPerPresent runs the remaining frames in batches of up to 900, and
// AfterPresent hands back once they are used up.
void ReplayViewer::Leave() {
  leaving_ = true;
  paused_ = false;
}

void ReplayViewer::HandBack() {
  // The store goes back first. The level itself is not rebuilt: the one the replay ran to its end
  // is the one the player continues.
  runtime_.ReplaceStore(std::move(liveStore_));
  if (GameObject* cam = camera_.get()) Destroy(cam);
  if (GameObject* caption = caption_.get()) Destroy(caption);
  camera_.reset();
  caption_.reset();
  // Restores the control override that was in force on the last recorded frame.
  runtime_.vehicles().overrideControls = replay_.frames.back().override;
  active_ = false;
  ended_ = true;
  log_ << "replay: back to the level\n";
}

}  // namespace bl::app
