/*
 * Records a level run frame by frame as a replay, and feeds such frames back into the engine.
 * BeforeFrame samples the controls into pending_, the Note calls and the UI observer add events to
 * it, and AfterFrame appends it to the replay and clears the events. A run begins when AfterFrame
 * sees a different level manager, which also starts the ghost of the best run if wanted. Finish
 * writes the result once per run, while Snapshot, Suspend and Resume let a replay be shown in the
 * middle of a run without breaking the recording.
 */
#include "app/run_session.h"

#include <filesystem>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "runtime/asset_dir.h"
#include "scenes/bus_vehicle_builder.h"
#include "shell/keys.h"

namespace bl::app {

namespace {

// The bus the player drives in a bus level (null in cargo missions and menus).
const GameObject* PlayerBus() {
  // The manager exists only in bus levels, so null here also means a cargo mission or a menu.
  // Otherwise the first active bus in the list is taken.
  Game_Managar* gm = Game_Managar::Instance.get();
  if (!gm) return nullptr;
  for (const auto& bus : gm->AllBuses)
    if (bus && bus->activeInHierarchy()) return bus.get();
  return nullptr;
}

}  // namespace

// The counterpart of BeforeFrame and the Note calls: what they collect is set here. Events are
// replayed in the order they were noted, before the controls are set. Without a UI the events are
// dropped, but controls and tilt still apply.
void ApplyReplayFrame(Engine& engine, rt::UiSystem* ui, const ReplayFrame& f) {
  if (ui) {
    for (const ReplayEvent& e : f.events) {
      switch (e.kind) {
        case ReplayEvent::Kind::PressByName:
          ui->PressByName(e.name);
          break;
        case ReplayEvent::Kind::PointerDown:
          ui->PointerDown(e.pointerId, {e.x, e.y});
          break;
        case ReplayEvent::Kind::PointerMove:
          ui->PointerMove(e.pointerId, {e.x, e.y});
          break;
        case ReplayEvent::Kind::PointerUp:
          ui->PointerUp(e.pointerId, {e.x, e.y});
          break;
        case ReplayEvent::Kind::CancelAll:
          ui->CancelAll();
          break;
        case ReplayEvent::Kind::ShortcutDown:
        case ReplayEvent::Kind::ShortcutUp:
          // Both kinds share this call; the flag is true for a press and false for a release.
          ui->RunAction(e.name, e.kind == ReplayEvent::Kind::ShortcutDown);
          break;
      }
    }
  }
  VehicleSystem& vs = engine.vehicles();
  vs.overrideControls = f.override;
  vs.deviceActive = f.deviceActive;
  vs.deviceControls = f.device;
  engine.input().SetTilt(f.tilt);
}

RunSession::RunSession(Engine& engine, RecordingStore& store, RunSessionOptions options,
                       std::ostream& out)
    : engine_(engine), store_(store), options_(std::move(options)), out_(out) {}

void RunSession::BeforeFrame(double dt, bool hurry) {
  if (suspended_) return;
  // Until a level is known to run, each frame may be its first: its reads are what count.
  if (!recording_) {
    // Clearing the notes before every frame outside a run leaves only the reads of the frame that
    // builds the level, plus those made later in the run. The clock is kept for the same reason: a
    // replay must start from the time before that frame, which is already past when AfterFrame
    // notices the level.
    store_.ResetNotes();
    clockBefore_ = engine_.time().clock();
  }
  pending_.dt = dt;
  pending_.hurry = hurry;
  const VehicleSystem& vs = engine_.vehicles();
  pending_.override = vs.overrideControls;
  pending_.deviceActive = vs.deviceActive;
  // With no device active, default controls are stored, so stale device values do not get into the
  // recording.
  pending_.device = vs.deviceActive ? vs.deviceControls : VehicleControls{};
  pending_.tilt = engine_.input().tilt();
}

void RunSession::NotePress(std::string_view name) {
  if (suspended_) return;
  pending_.events.push_back({ReplayEvent::Kind::PressByName, std::string(name)});
}

void RunSession::NotePointer(ReplayEvent::Kind kind, int pointerId, Vec2 canvasPoint) {
  if (suspended_) return;
  pending_.events.push_back({kind, "", pointerId, canvasPoint.x, canvasPoint.y});
}

// The lambda holds `this`, so the session must outlive the observer's use.
void RunSession::Observe(rt::UiSystem& ui) {
  ui.observer = [this](int kind, int id, Vec2 at, std::string_view name) {
    switch (kind) {
      case 0:
        NotePress(name);
        break;
      case 1:
      case 2:
      case 3:
        // Kinds 1 to 3 are turned into pointer events by adding 1, so this depends on the numeric
        // order of ReplayEvent::Kind. Reordering that enum needs a change here.
        NotePointer(static_cast<ReplayEvent::Kind>(kind + 1), id, at);
        break;
      case 4:
        NotePointer(ReplayEvent::Kind::CancelAll, 0, {});
        break;
      case 5:
      case 6:
        if (!suspended_)
          pending_.events.push_back(
              {kind == 5 ? ReplayEvent::Kind::ShortcutDown : ReplayEvent::Kind::ShortcutUp,
               std::string(name)});
        break;
      default:
        break;
    }
  };
}

bool RunSession::Press(rt::UiSystem& ui, std::string_view name) {
  // Noted before the press is tried, so a press that finds nothing is recorded too.
  NotePress(name);
  return ui.PressByName(name);
}

void RunSession::AfterFrame() {
  if (suspended_) return;
  Game_Managar* bus = Game_Managar::Instance.get();
  Game_Controller* cargo = Game_Controller::instance.get();
  // The manager's address identifies the level. A reload creates another manager and so counts as
  // a new run, and null (no level) ends the recording.
  const void* key = bus ? static_cast<const void*>(bus) : static_cast<const void*>(cargo);
  if (key != levelKey_) {
    levelKey_ = key;
    recording_ = false;
    if (key) StartLevel();  // this frame set the level up: it is the run's first
  }
  if (recording_) {
    // StartLevel has already set recording_ for the frame that built the level, so that frame
    // becomes frame 0 together with its events.
    replay_.frames.push_back(pending_);
    ghostPath_.AfterFrame(engine_, PlayerBus(), levelStart_);
    const int chances = bus ? bus->chances() : cargo ? cargo->chances() : -1;
    // chances_ is -1 until the first recorded frame has been seen, so the starting count is not
    // taken for a hit. If it drops from 3 to 2 on the 121st frame, lastHitFrame becomes 120.
    if (chances_ >= 0 && chances < chances_)
      replay_.lastHitFrame = static_cast<uint32_t>(replay_.frames.size() - 1);
    chances_ = chances;
  }
  // Cleared even when nothing is being recorded, so menu presses from earlier frames do not end up
  // in a level's first frame.
  pending_.events.clear();
}

// Called only when one of the two managers exists, so cargo is valid whenever bus is null.
void RunSession::StartLevel() {
  Game_Managar* bus = Game_Managar::Instance.get();
  Game_Controller* cargo = Game_Controller::instance.get();
  replay_ = Replay{};
  replay_.gameVersion = GameVersion();
  replay_.dataHash = GameDataHash(rt::AssetDir());
  if (bus)
    replay_.play = {"bus", bus->Mode, bus->levelNo};
  else
    replay_.play = {"cargo", engine_.store().GetInt(keys::Mode), cargo->LevelNo};
  replay_.bus = engine_.store().GetInt(keys::SelectedBus);
  replay_.skin = engine_.store().GetInt(keys::TruckSkin);
  // The clock from before this frame, whereas levelStart_ below is the time after it.
  replay_.clock = clockBefore_;
  levelStart_ = engine_.time().time();
  ghostPath_.Clear();
  ghostShown_.clear();
  chances_ = -1;
  recording_ = true;
  finished_ = false;
  if (bus && (options_.ghost || engine_.store().GetInt(kGhostRunKey) == 1)) StartGhost();
}

// A missing, unreadable or mismatched best run only means there is no ghost; the run itself goes
// on being recorded.
void RunSession::StartGhost() {
  namespace fs = std::filesystem;
  const std::string file =
      (fs::path(ReplayFolderFor(options_.storePath)) / BestReplayName(replay_.play)).string();
  std::error_code ec;
  // With the error code form, a path that cannot be examined also counts as not existing, and
  // nothing is thrown.
  if (!fs::exists(file, ec)) return;  // no best run yet
  std::string error;
  auto best = ReadReplayFile(file, error);
  if (!best || best->gameVersion != replay_.gameVersion || best->dataHash != replay_.dataHash) {
    out_ << "ghost: the best run " << file << " cannot be shown ("
         << (best ? "it was made on another version or other game data" : error) << ")\n";
    return;
  }
  auto* driver = engine_.FindComponent<scenes::GhostDriver>();
  if (!driver || best->path.empty()) return;
  // Kept so that Resume can set the ghost going again in a rebuilt level.
  ghostShown_ = best->path;
  // Guards the array index; a bus number outside the table leaves the driver's model alone.
  if (best->bus >= 0 && best->bus < scenes::kBusCount)
    driver->SetModel(scenes::kBusModels[best->bus]);
  driver->Drive(best->path, levelStart_);
  out_ << "ghost: driving the best run of " << replay_.play.flow << " " << replay_.play.mode << " "
       << replay_.play.level << " (" << best->coins << " coins, " << best->gameSeconds << " s)\n";
}

// Works on a copy, so the run being recorded is not altered and can go on.
Replay RunSession::Snapshot() const {
  Replay r = replay_;
  store_.FillReplay(r);
  r.path = ghostPath_.samples();
  return r;
}

void RunSession::Resume(double levelStart) {
  suspended_ = false;
  Game_Managar* bus = Game_Managar::Instance.get();
  Game_Controller* cargo = Game_Controller::instance.get();
  // Adopts the rebuilt level's manager as the current one. Without this the next AfterFrame would
  // see an unfamiliar address and start a new run, dropping the frames recorded so far.
  levelKey_ = bus ? static_cast<const void*>(bus) : static_cast<const void*>(cargo);
  levelStart_ = levelStart;
  pending_.events.clear();
  if (!ghostShown_.empty())
    if (auto* driver = engine_.FindComponent<scenes::GhostDriver>())
      driver->Drive(ghostShown_, levelStart_);
}

// With a null outcome the completion, coin and time fields keep the defaults of a new Replay.
// recording_ stays set, so later frames still join replay_ but not the file written here.
void RunSession::Finish(const Outcome* outcome, const std::string& resultLine) {
  if (!recording_ || finished_) return;
  finished_ = true;
  replay_.resultLine = resultLine;
  if (outcome) {
    replay_.complete = outcome->complete;
    replay_.coins = outcome->coins;
    replay_.gameSeconds = outcome->gameSeconds;
  }
  // Store reads and ghost path are gathered only now, so they cover the run up to this point.
  store_.FillReplay(replay_);
  replay_.path = ghostPath_.samples();
  std::string error;
  if (!options_.recordReplayPath.empty()) {
    if (!WriteReplayFile(options_.recordReplayPath, replay_, error)) out_ << error << '\n';
  } else {
    for (const std::string& problem : KeepRun(ReplayFolderFor(options_.storePath), replay_))
      out_ << problem << '\n';
  }
}

}  // namespace bl::app
