#include "app/run_session.h"

#include <filesystem>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "runtime/asset_dir.h"
#include "shell/keys.h"

namespace bl::app {

namespace {

// The bus the player drives in a bus level (null in cargo missions and menus).
const GameObject* PlayerBus() {
  Game_Managar* gm = Game_Managar::Instance.get();
  if (!gm) return nullptr;
  for (const auto& bus : gm->AllBuses)
    if (bus && bus->activeInHierarchy()) return bus.get();
  return nullptr;
}

}  // namespace

RunSession::RunSession(Engine& engine, RecordingStore& store, RunSessionOptions options,
                       std::ostream& out)
    : engine_(engine), store_(store), options_(std::move(options)), out_(out) {}

void RunSession::BeforeFrame(double dt, bool hurry) {
  // Until a level is known to run, each frame may be its first: its reads are what count.
  if (!recording_) store_.ResetNotes();
  pending_.dt = dt;
  pending_.hurry = hurry;
  const VehicleSystem& vs = engine_.vehicles();
  pending_.override = vs.overrideControls;
  pending_.deviceActive = vs.deviceActive;
  pending_.device = vs.deviceActive ? vs.deviceControls : VehicleControls{};
}

void RunSession::NotePress(std::string_view name) {
  pending_.events.push_back({ReplayEvent::Kind::PressByName, std::string(name)});
}

void RunSession::NotePointer(ReplayEvent::Kind kind, int pointerId, Vec2 canvasPoint) {
  pending_.events.push_back({kind, "", pointerId, canvasPoint.x, canvasPoint.y});
}

bool RunSession::Press(rt::UiSystem& ui, std::string_view name) {
  NotePress(name);
  return ui.PressByName(name);
}

void RunSession::AfterFrame() {
  Game_Managar* bus = Game_Managar::Instance.get();
  Game_Controller* cargo = Game_Controller::instance.get();
  const void* key = bus ? static_cast<const void*>(bus) : static_cast<const void*>(cargo);
  if (key != levelKey_) {
    levelKey_ = key;
    recording_ = false;
    if (key) StartLevel();  // this frame set the level up: it is the run's first
  }
  if (recording_) {
    replay_.frames.push_back(pending_);
    ghostPath_.AfterFrame(engine_, PlayerBus(), levelStart_);
  }
  pending_.events.clear();
}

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
  levelStart_ = engine_.time().time();
  ghostPath_.Clear();
  recording_ = true;
  finished_ = false;
  if (bus && (options_.ghost || engine_.store().GetInt(kGhostRunKey) == 1)) StartGhost();
}

void RunSession::StartGhost() {
  namespace fs = std::filesystem;
  const std::string file =
      (fs::path(ReplayFolderFor(options_.storePath)) / BestReplayName(replay_.play)).string();
  std::error_code ec;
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
  driver->Drive(best->path);
  out_ << "ghost: driving the best run of " << replay_.play.flow << " " << replay_.play.mode << " "
       << replay_.play.level << " (" << best->coins << " coins, " << best->gameSeconds << " s)\n";
}

void RunSession::Finish(const Outcome* outcome, const std::string& resultLine) {
  if (!recording_ || finished_) return;
  finished_ = true;
  replay_.resultLine = resultLine;
  if (outcome) {
    replay_.complete = outcome->complete;
    replay_.coins = outcome->coins;
    replay_.gameSeconds = outcome->gameSeconds;
  }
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
