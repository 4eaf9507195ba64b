#pragma once
// Replays: what drives one level run, so it can be simulated again exactly. The simulation is
// deterministic given the frame times, the player vehicle's controls at each frame, the UI
// presses and the store values the level reads; a replay holds just those.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "runtime/store_sync.h"
#include "scenes/ghost.h"

namespace bl::app {

// Bumped whenever the file layout or the simulation's meaning of a replay changes.
inline constexpr uint32_t kReplayFormatVersion = 1;

// What a player's input did in one frame, applied before the frame runs.
struct ReplayEvent {
  enum class Kind : uint8_t {
    PressByName = 1,
    PointerDown = 2,
    PointerMove = 3,
    PointerUp = 4,
    CancelAll = 5,
    ShortcutDown = 6,  // a named shortcut (the pause key, the horn key...) going down
    ShortcutUp = 7,
  };
  Kind kind = Kind::PressByName;
  std::string name;  // PressByName, ShortcutDown, ShortcutUp
  int32_t pointerId = 0;
  float x = 0, y = 0;  // canvas units
  bool operator==(const ReplayEvent&) const = default;
};

// The inputs of one frame, as they stood before it ran: the controls the autopilot (or a test)
// set, the keyboard and pad's controls, the cut-scene hurry input and the UI events. The
// on-screen controls (pedals, wheel, buttons) follow from the UI events.
struct ReplayFrame {
  double dt = 0;  // real seconds handed to the frame
  std::optional<VehicleControls> override;
  VehicleControls device;
  bool deviceActive = false;
  float tilt = 0;  // the device's tilt, which steers under the tilt scheme
  bool hurry = false;
  std::vector<ReplayEvent> events;
  bool operator==(const ReplayFrame&) const = default;
};

struct Replay {
  std::string gameVersion;
  uint64_t dataHash = 0;
  PlayChoice play;
  int32_t bus = 0;
  int32_t skin = 0;
  // The run's outcome, as its result line reported it; used to pick the best run.
  bool complete = false;
  int32_t coins = 0;
  double gameSeconds = 0;
  std::string resultLine;
  // The game's clock as the run's first frame began.
  Time::Clock clock;
  // The frame in which the player last lost a chance (to a hit), if any.
  std::optional<uint32_t> lastHitFrame;
  // Store values read before the run wrote them. Floats keep their bit patterns.
  std::map<std::string, int32_t> ints;
  std::map<std::string, uint32_t> floatBits;
  std::set<std::string> missingFloats;
  std::vector<ReplayFrame> frames;
  // The player's bus every kGhostSampleSeconds, for the level's ghost.
  std::vector<scenes::GhostSample> path;
};

// The version the game reports and replays carry.
const char* GameVersion();

// A hash of the game data a level run depends on (level and map files of `assetDir`).
uint64_t GameDataHash(const std::string& assetDir);

std::string EncodeReplay(const Replay& r);
// Nothing on any damage: the error names what is wrong.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string& error);

bool WriteReplayFile(const std::string& path, const Replay& r, std::string& error);
std::optional<Replay> ReadReplayFile(const std::string& path, std::string& error);

// Sits between the game and the real store and notes each value the game reads before it has
// written it, which is all a replay needs to see the same store.
class RecordingStore final : public Store, public rt::StoreSync {
 public:
  explicit RecordingStore(Store& inner)
      : inner_(inner), innerSync_(dynamic_cast<rt::StoreSync*>(&inner)) {}
  // Frame ends and scene changes still reach a store that writes behind the game.
  void EndFrame() override {
    if (innerSync_) innerSync_->EndFrame();
  }
  bool WaitDurable() override { return !innerSync_ || innerSync_->WaitDurable(); }
  std::string UnsavedNotice() const override {
    return innerSync_ ? innerSync_->UnsavedNotice() : std::string();
  }
  int32_t GetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  float GetFloat(std::string_view key, float fallback) override;
  void SetFloat(std::string_view key, float value) override;
  // Copies what was read into the replay's store section.
  void FillReplay(Replay& r) const;

 private:
  Store& inner_;
  rt::StoreSync* innerSync_;
  std::set<std::string, std::less<>> seenInts_, seenFloats_;
  std::map<std::string, int32_t> ints_;
  std::map<std::string, uint32_t> floatBits_;
  std::set<std::string> missingFloats_;

 public:
  // Forgets what was read so far: a run's notes begin with its first frame.
  void ResetNotes() {
    seenInts_.clear();
    seenFloats_.clear();
    ints_.clear();
    floatBits_.clear();
    missingFloats_.clear();
  }
};

// A store that starts from a replay's store section.
std::unique_ptr<Store> StoreFromReplay(const Replay& r);
void SeedStoreFromReplay(const Replay& r, Store& store);

// Where the headless player and the window keep the last and the best run of each level
// when no file is named: a "replays" folder beside the store file.
std::string ReplayFolderFor(const std::string& storePath);
std::string BestReplayName(const PlayChoice& play);
// True when `candidate` beats `best`: completed over failed, then more coins, then less time.
bool BetterRun(const Replay& candidate, const Replay& best);
// Writes last.blreplay and, when it is the best so far, the level's best file. Returns the
// lines to log (one per file that could not be written).
std::vector<std::string> KeepRun(const std::string& folder, const Replay& r);

}  // namespace bl::app
