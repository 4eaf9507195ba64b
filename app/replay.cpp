/*
 * Packs a level run into a checksummed byte string, parses it back with strict checks, and keeps
 * the last and best runs on disk. Encoding and decoding walk the same fields in the same order,
 * and each frame is stored as its difference from the frame before, so a change on one side needs
 * the same change on the other. A recording store notes the values a run reads before writing
 * them; those notes fill the replay, and a seeded store later hands them back.
 */
#include "app/replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/memory_store.h"

namespace bl::app {

const char* GameVersion() { return BL_VERSION; }

namespace {

constexpr char kMagic[8] = {'B', 'L', 'R', 'E', 'P', 'L', 'A', 'Y'};

// Events that carry a name instead of a pointer and a point.
bool HasName(ReplayEvent::Kind k) {
  return k == ReplayEvent::Kind::PressByName || k == ReplayEvent::Kind::ShortcutDown ||
         k == ReplayEvent::Kind::ShortcutUp;
}
// Limits that keep a damaged file from asking for absurd amounts of memory.
constexpr uint32_t kMaxString = 4096;
constexpr uint32_t kMaxKeys = 10000;
constexpr uint32_t kMaxFrames = 60u * 60u * 240u;  // four hours at 240 Hz
constexpr uint32_t kMaxEventsPerFrame = 1000;
constexpr uint32_t kNoFrame = 0xffffffffu;

// Passing an earlier result as h continues that hash, so several pieces can be hashed in turn.
// Stored checksums and data hashes depend on these constants: changing them makes existing replays
// unreadable.
uint64_t Fnv1a(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    // Low byte first whatever the machine's own byte order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Storing the bit pattern keeps the value exact, negative zero included.
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
  void Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  void Raw(const char* p, size_t n) { out_.append(p, n); }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads back what Writer produced, from a view whose bytes must outlive it. The first failure
// sticks: later reads return zeros or empty strings, so the decoder can read many fields in a row
// and test ok() afterwards.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool done() const { return pos_ == in_.size(); }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(U8()) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() { return std::bit_cast<float>(U32()); }
  double F64() { return std::bit_cast<double>(U64()); }
  std::string Str() {
    uint32_t n = U32();
    if (n > kMaxString || !Need(n)) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(size_t n) {
    // pos_ moves only after this check has passed, so it never exceeds the size and the
    // subtraction cannot wrap.
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::string_view in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Per-frame flags: what the frame holds beyond the frame before (most frames repeat it).
enum FrameFlag : uint8_t {
  kDt = 1,              // a new frame time follows
  kOverride = 2,        // the override is set ...
  kOverrideValues = 4,  // ... and its values follow
  kDevice = 8,          // the keyboard and pad drive ...
  kDeviceValues = 16,   // ... and their values follow
  kHurry = 32,
  kEvents = 64,
  kTilt = 128,  // a new tilt follows
};

// Controls are written as a mask of the fields that differ from `was`, then those fields.
void WriteControls(Writer& w, const VehicleControls& c, const VehicleControls& was) {
  // Comparing bits notices a change from 0 to -0 and treats an unchanged NaN as equal; == would do
  // neither.
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  uint8_t mask = 0;
  if (bits(c.throttle) != bits(was.throttle)) mask |= 1;
  if (bits(c.steering) != bits(was.steering)) mask |= 2;
  if (bits(c.brake) != bits(was.brake)) mask |= 4;
  // Reverse has no payload: its bit holds the value itself, not a change. If only the throttle
  // changed and reverse is on, the mask is 9 and one float follows, 5 bytes in all.
  if (c.reverse) mask |= 8;
  w.U8(mask);
  if (mask & 1) w.F32(c.throttle);
  if (mask & 2) w.F32(c.steering);
  if (mask & 4) w.F32(c.brake);
}

VehicleControls ReadControls(Reader& in, const VehicleControls& was) {
  // Fields without a mask bit keep their value from was, so this must be the same base that
  // WriteControls compared against.
  VehicleControls c = was;
  const uint8_t mask = in.U8();
  // The upper four bits are unassigned; WriteControls never sets them.
  if (mask & 0xf0) in.Fail();
  if (mask & 1) c.throttle = in.F32();
  if (mask & 2) c.steering = in.F32();
  if (mask & 4) c.brake = in.F32();
  c.reverse = (mask & 8) != 0;
  if (!(std::isfinite(c.throttle) && std::isfinite(c.steering) && std::isfinite(c.brake)))
    in.Fail();
  return c;
}

// Bitwise like the mask in WriteControls, so controls that count as equal here would have no
// changed fields there.
bool SameControls(const VehicleControls& a, const VehicleControls& b) {
  return std::bit_cast<uint32_t>(a.throttle) == std::bit_cast<uint32_t>(b.throttle) &&
         std::bit_cast<uint32_t>(a.steering) == std::bit_cast<uint32_t>(b.steering) &&
         std::bit_cast<uint32_t>(a.brake) == std::bit_cast<uint32_t>(b.brake) &&
         a.reverse == b.reverse;
}

}  // namespace

// Hashes the names and contents of the .json files directly inside the two folders. A missing
// folder adds nothing rather than failing.
uint64_t GameDataHash(const std::string& assetDir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* sub : {"levels", "maps"}) {
    std::error_code ec;
    fs::path dir = fs::path(assetDir) / sub;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.is_regular_file(ec) && e.path().extension() == ".json") files.push_back(e.path());
    }
  }
  // Directory iteration order is unspecified; without the sort, the same data could hash
  // differently on two machines.
  std::sort(files.begin(), files.end());
  uint64_t h = Fnv1a("busline-data");
  for (const auto& f : files) {
    // Only the folder and file name go in, such as levels/a.json, so the install location does not
    // matter while a rename still changes the hash.
    h = Fnv1a(f.parent_path().filename().string() + "/" + f.filename().string(), h);
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    h = Fnv1a(ss.str(), h);
  }
  return h;
}

std::string EncodeReplay(const Replay& r) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.U32(kReplayFormatVersion);
  w.Str(r.gameVersion);
  w.U64(r.dataHash);
  w.Str(r.play.flow);
  w.I32(r.play.mode);
  w.I32(r.play.level);
  w.I32(r.bus);
  w.I32(r.skin);
  w.U8(r.complete ? 1 : 0);
  w.I32(r.coins);
  w.F64(r.gameSeconds);
  w.Str(r.resultLine);
  // kNoFrame lies far above kMaxFrames, so it cannot be mistaken for the index of a frame the
  // decoder accepts.
  w.U32(r.lastHitFrame.value_or(kNoFrame));
  w.F64(r.clock.time);
  w.F64(r.clock.realTime);
  w.F64(r.clock.timeScale);
  w.U64(r.clock.frameCount);
  w.U32(static_cast<uint32_t>(r.ints.size()));
  for (const auto& [k, v] : r.ints) {
    w.Str(k);
    w.I32(v);
  }
  w.U32(static_cast<uint32_t>(r.floatBits.size()));
  for (const auto& [k, v] : r.floatBits) {
    w.Str(k);
    w.U32(v);
  }
  w.U32(static_cast<uint32_t>(r.missingFloats.size()));
  for (const auto& k : r.missingFloats) w.Str(k);
  w.U32(static_cast<uint32_t>(r.frames.size()));
  // The first frame is compared with a default one, as in the decoder. For three frames of 1/60 s
  // with no other input, the first takes 9 bytes (flags and time) and the next two take 1 byte
  // each.
  ReplayFrame prev;
  for (const ReplayFrame& f : r.frames) {
    uint8_t flags = 0;
    if (std::bit_cast<uint64_t>(f.dt) != std::bit_cast<uint64_t>(prev.dt)) flags |= kDt;
    if (f.override) {
      flags |= kOverride;
      if (!prev.override || !SameControls(*f.override, *prev.override)) flags |= kOverrideValues;
    }
    if (f.deviceActive) {
      flags |= kDevice;
      if (!prev.deviceActive || !SameControls(f.device, prev.device)) flags |= kDeviceValues;
    }
    if (f.hurry) flags |= kHurry;
    if (!f.events.empty()) flags |= kEvents;
    if (std::bit_cast<uint32_t>(f.tilt) != std::bit_cast<uint32_t>(prev.tilt)) flags |= kTilt;
    // After the flags come frame time, tilt, override, device and events. This is not the order of
    // the bits, and DecodeReplay relies on it.
    w.U8(flags);
    if (flags & kDt) w.F64(f.dt);
    if (flags & kTilt) w.F32(f.tilt);
    // When the frame before had no override, the difference is taken from default controls. The
    // decoder has to choose the same base or it would rebuild other values.
    if (flags & kOverrideValues)
      WriteControls(w, *f.override, prev.override.value_or(VehicleControls{}));
    if (flags & kDeviceValues)
      WriteControls(w, f.device, prev.deviceActive ? prev.device : VehicleControls{});
    if (flags & kEvents) {
      w.U32(static_cast<uint32_t>(f.events.size()));
      for (const ReplayEvent& e : f.events) {
        w.U8(static_cast<uint8_t>(e.kind));
        if (HasName(e.kind)) {
          w.Str(e.name);
        } else {
          w.I32(e.pointerId);
          w.F32(e.x);
          w.F32(e.y);
        }
      }
    }
    prev = f;
    // Events belong to a single frame and are written whole, so they take no part in the
    // comparison.
    prev.events.clear();
  }
  w.U32(static_cast<uint32_t>(r.path.size()));
  for (const scenes::GhostSample& g : r.path) {
    for (float v : {g.t, g.position.x, g.position.y, g.position.z, g.rotation.x, g.rotation.y,
                    g.rotation.z, g.rotation.w})
      w.F32(v);
  }
  // Covers every byte before it, the magic included, so it has to be written last.
  w.U64(Fnv1a(w.bytes()));
  // bytes() returns a reference to a member; without the move the whole buffer would be copied.
  return std::move(w.bytes());
}

// Checks the magic, then the checksum, then the version, and only then parses. Parsing errors are
// collected in the reader and turned into one message at the end.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string& error) {
  // The magic, version and checksum need 20 bytes. Testing that first keeps the size subtractions
  // below from wrapping.
  if (bytes.size() < sizeof kMagic + 4 + 8 ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a busline replay";
    return std::nullopt;
  }
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader tail(bytes.substr(bytes.size() - 8));
  if (tail.U64() != Fnv1a(body)) {
    error = "the replay is truncated or damaged (its checksum does not match)";
    return std::nullopt;
  }
  Reader in(body.substr(sizeof kMagic));
  const uint32_t version = in.U32();
  // Tested before the other fields are read, since another version may lay them out differently.
  if (version != kReplayFormatVersion) {
    error = "the replay's format is version " + std::to_string(version) +
            ", this game reads version " + std::to_string(kReplayFormatVersion);
    return std::nullopt;
  }
  Replay r;
  r.gameVersion = in.Str();
  r.dataHash = in.U64();
  r.play.flow = in.Str();
  r.play.mode = in.I32();
  r.play.level = in.I32();
  r.bus = in.I32();
  r.skin = in.I32();
  r.complete = in.U8() != 0;
  r.coins = in.I32();
  r.gameSeconds = in.F64();
  r.resultLine = in.Str();
  if (const uint32_t hit = in.U32(); hit != kNoFrame) r.lastHitFrame = hit;
  r.clock.time = in.F64();
  r.clock.realTime = in.F64();
  r.clock.timeScale = in.F64();
  r.clock.frameCount = in.U64();
  // The >= test is false for NaN as well as for negative scales; isfinite then refuses infinity.
  if (!(std::isfinite(r.clock.time) && std::isfinite(r.clock.realTime) && r.clock.timeScale >= 0 &&
        std::isfinite(r.clock.timeScale)))
    in.Fail();
  uint32_t n = in.U32();
  if (n > kMaxKeys) in.Fail();
  // The ok() test ends the loop on a refused count or a broken entry, so no early return is needed
  // here.
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    std::string k = in.Str();
    r.ints[k] = in.I32();
  }
  n = in.U32();
  if (n > kMaxKeys) in.Fail();
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    std::string k = in.Str();
    r.floatBits[k] = in.U32();
  }
  n = in.U32();
  if (n > kMaxKeys) in.Fail();
  for (uint32_t i = 0; i < n && in.ok(); ++i) r.missingFloats.insert(in.Str());
  n = in.U32();
  if (n > kMaxFrames) in.Fail();
  if (in.ok()) r.frames.reserve(n);
  ReplayFrame prev;
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    // Starting from the frame before lets unflagged values carry over. Events are the exception
    // and are cleared.
    ReplayFrame f = prev;
    f.events.clear();
    const uint8_t flags = in.U8();
    // The encoder sets a values flag only together with the flag for its source, so values without
    // a source mean damage.
    if ((flags & kOverrideValues) && !(flags & kOverride)) in.Fail();
    if ((flags & kDeviceValues) && !(flags & kDevice)) in.Fail();
    if (flags & kDt) f.dt = in.F64();
    if (flags & kTilt) {
      f.tilt = in.F32();
      if (!(f.tilt >= -1 && f.tilt <= 1)) in.Fail();
    }
    if (flags & kOverride) {
      if (flags & kOverrideValues)
        f.override = ReadControls(in, prev.override.value_or(VehicleControls{}));
      else if (!prev.override)
        in.Fail();  // nothing to repeat
    } else {
      f.override.reset();
    }
    f.deviceActive = (flags & kDevice) != 0;
    // As with the override, a device that starts driving must bring its values, because there are
    // none to repeat.
    if (flags & kDeviceValues)
      f.device = ReadControls(in, prev.deviceActive ? prev.device : VehicleControls{});
    else if (f.deviceActive && !prev.deviceActive)
      in.Fail();
    if (!f.deviceActive) f.device = {};  // unused while nothing drives through it
    f.hurry = (flags & kHurry) != 0;
    if (flags & kEvents) {
      const uint32_t count = in.U32();
      // The encoder leaves kEvents out for an empty list, so a count of zero is refused too.
      if (count == 0 || count > kMaxEventsPerFrame) in.Fail();
      for (uint32_t j = 0; j < count && in.ok(); ++j) {
        ReplayEvent e;
        const uint8_t kind = in.U8();
        // These are the bounds of ReplayEvent::Kind. A new kind has to widen them, and must be
        // added to HasName if it carries a name.
        if (kind < 1 || kind > 7) {
          in.Fail();
          break;
        }
        e.kind = static_cast<ReplayEvent::Kind>(kind);
        if (HasName(e.kind)) {
          e.name = in.Str();
        } else {
          e.pointerId = in.I32();
          e.x = in.F32();
          e.y = in.F32();
        }
        f.events.push_back(std::move(e));
      }
    }
    if (!(f.dt >= 0 && f.dt <= 1)) in.Fail();  // also refuses NaN
    r.frames.push_back(f);
    // Moved only after the copy into r.frames, since the next frame is built on it.
    prev = std::move(f);
  }
  n = in.U32();
  if (n > kMaxFrames) in.Fail();
  if (in.ok()) r.path.reserve(n);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    scenes::GhostSample g;
    g.t = in.F32();
    // Braced initialisers are evaluated left to right, so these reads follow the file's order.
    // Ordinary function arguments would not guarantee that.
    g.position = {in.F32(), in.F32(), in.F32()};
    g.rotation = {in.F32(), in.F32(), in.F32(), in.F32()};
    for (float v : {g.t, g.position.x, g.position.y, g.position.z, g.rotation.x, g.rotation.y,
                    g.rotation.z, g.rotation.w})
      if (!std::isfinite(v)) in.Fail();
    // Sample times may repeat but never go back.
    if (!r.path.empty() && g.t < r.path.back().t) in.Fail();
    r.path.push_back(g);
  }
  // The hit must name a frame that exists: with 100 frames, 99 is the highest index accepted.
  if (r.lastHitFrame && *r.lastHitFrame >= r.frames.size()) in.Fail();
  // done() also refuses bytes left over between the last sample and the checksum.
  if (!in.ok() || !in.done()) {
    error = "the replay is damaged (its contents do not parse)";
    return std::nullopt;
  }
  if (r.play.flow != "bus" && r.play.flow != "cargo") {
    error = "the replay names no bus or cargo level";
    return std::nullopt;
  }
  return r;
}

bool WriteReplayFile(const std::string& path, const Replay& r, std::string& error) {
  namespace fs = std::filesystem;
  // Write beside, then rename: a crash never leaves half a replay under the real name.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const std::string bytes = EncodeReplay(r);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // The flush pushes buffered bytes out first, so a write error such as a full disk can show in
    // the stream state before the rename.
    if (!out) {
      error = "cannot write the replay " + path;
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  // The stream was closed at the end of the block above, so the finished file is what gets
  // renamed. An existing file at path is replaced.
  fs::rename(tmp, path, ec);
  if (ec) {
    error = "cannot write the replay " + path + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

std::optional<Replay> ReadReplayFile(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot open the replay " + path + " (not a file)";
    return std::nullopt;
  }
  const auto size = fs::file_size(path, ec);
  // The size is limited to 64 MiB before the buffer is allocated.
  if (ec || size > 64u * 1024u * 1024u) {
    error = "cannot read the replay " + path + (ec ? "" : " (larger than any replay)");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short read also sets the fail state, for instance when the file shrank after its size was
  // taken. An empty file passes here and is refused by DecodeReplay.
  if (!in) {
    error = "cannot read the replay " + path;
    return std::nullopt;
  }
  auto r = DecodeReplay(bytes, error);
  if (!r) error = path + ": " + error;
  return r;
}

// ------------------------------------------------------------------------------ the store

namespace {
// Read as a float fallback, this tells "no float under the key" from any value a game stores.
constexpr uint32_t kMissingBits = 0x7fa5d1e1u;
}  // namespace

// Only the first access to a key can add a note. If the game reads 300, writes 319 and reads
// again, the replay keeps 300.
int32_t RecordingStore::GetInt(std::string_view key) {
  const int32_t v = inner_.GetInt(key);
  if (seenInts_.insert(std::string(key)).second) ints_[std::string(key)] = v;
  return v;
}

void RecordingStore::SetInt(std::string_view key, int32_t value) {
  // Marking the key as seen stops later reads from noting a value the run itself wrote.
  seenInts_.insert(std::string(key));
  inner_.SetInt(key, value);
}

float RecordingStore::GetFloat(std::string_view key, float fallback) {
  if (seenFloats_.count(key) == 0) {
    seenFloats_.insert(std::string(key));
    // The first read probes with a marker as the fallback. Getting exactly that pattern back means
    // the key is absent, which the caller's own fallback could not show. The caller still gets its
    // answer from the separate read below.
    const float probe = inner_.GetFloat(key, std::bit_cast<float>(kMissingBits));
    const uint32_t bits = std::bit_cast<uint32_t>(probe);
    if (bits == kMissingBits)
      missingFloats_.insert(std::string(key));
    else
      floatBits_[std::string(key)] = bits;
  }
  return inner_.GetFloat(key, fallback);
}

void RecordingStore::SetFloat(std::string_view key, float value) {
  seenFloats_.insert(std::string(key));
  inner_.SetFloat(key, value);
}

void RecordingStore::FillReplay(Replay& r) const {
  r.ints = ints_;
  r.floatBits = floatBits_;
  r.missingFloats = missingFloats_;
}

// Expects a store with nothing under these keys: skipped zeros and the missing floats are not
// erased from it. Missing floats stay absent so that each read gets its caller's fallback again.
void SeedStoreFromReplay(const Replay& r, Store& store) {
  // A missing int reads as 0, so a 0 needs no entry of its own.
  for (const auto& [k, v] : r.ints)
    if (v != 0) store.SetInt(k, v);
  for (const auto& [k, v] : r.floatBits) store.SetFloat(k, std::bit_cast<float>(v));
}

std::unique_ptr<Store> StoreFromReplay(const Replay& r) {
  auto store = std::make_unique<rt::MemoryStore>();
  SeedStoreFromReplay(r, *store);
  return store;
}

// ------------------------------------------------------------------------- keeping runs

std::string ReplayFolderFor(const std::string& storePath) {
  // For /data/save.db this gives /data/replays; a bare save.db gives the relative folder replays.
  std::filesystem::path p(storePath);
  return (p.parent_path() / "replays").string();
}

std::string BestReplayName(const PlayChoice& play) {
  // Bus mode 0, level 3 becomes best-bus-0-3.blreplay, so each level has one best file.
  return "best-" + play.flow + "-" + std::to_string(play.mode) + "-" + std::to_string(play.level) +
         ".blreplay";
}

// Each rule decides only when the ones before it tie: 319 coins in 90 s beats 300 coins in 60 s. A
// full tie returns false, which leaves the existing best in place.
bool BetterRun(const Replay& candidate, const Replay& best) {
  if (candidate.complete != best.complete) return candidate.complete;
  if (candidate.coins != best.coins) return candidate.coins > best.coins;
  return candidate.gameSeconds < best.gameSeconds;
}

std::vector<std::string> KeepRun(const std::string& folder, const Replay& r) {
  namespace fs = std::filesystem;
  std::vector<std::string> problems;
  std::error_code ec;
  // An error here is not reported by itself; if the folder is unusable, the write below fails and
  // names the file.
  fs::create_directories(folder, ec);
  std::string error;
  if (!WriteReplayFile((fs::path(folder) / "last.blreplay").string(), r, error)) {
    problems.push_back(error);
    // If the last run cannot be written, the best file is not attempted.
    return problems;
  }
  if (!r.complete) return problems;  // a failed run is never a level's best
  const std::string bestPath = (fs::path(folder) / BestReplayName(r.play)).string();
  std::string ignored;
  // A best file that is absent or does not decode comes back empty and is simply replaced, so its
  // error is not reported.
  auto best = ReadReplayFile(bestPath, ignored);
  // A best run of other data or another version can no longer be driven: replace it.
  const bool stale = best && (best->dataHash != r.dataHash || best->gameVersion != r.gameVersion);
  if (!best || stale || BetterRun(r, *best)) {
    if (!WriteReplayFile(bestPath, r, error)) problems.push_back(error);
  }
  return problems;
}

}  // namespace bl::app
