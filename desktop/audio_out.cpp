/*
 * Mirrors the game's audio sources onto OpenAL sources and mixes them into memory in step with the
 * game's time. Once Open has succeeded, an Update places the listener, sets the group levels,
 * syncs the live sources, silences tracks whose source was not seen, and then renders the sound
 * that the elapsed time calls for. A track remembers the counters last acted on, so a counter that
 * differs means a new start. Mixed blocks go to the SDL queue, the WAV file and the capture buffer
 * from one place, Mix, which keeps the three alike.
 */
#include "desktop/audio_out.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "desktop/clip_decoder.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bl::desktop {

namespace {

// OpenAL wants a pitch above zero, so a source set to 0 is played at 0.05.
constexpr float kMinPitch = 0.05f, kMaxPitch = 4.0f;
// Sound queued on the card ahead of the game: enough to ride out a slow frame.
constexpr double kDeviceLeadS = 0.06, kDeviceMaxQueueS = 0.25;

// A WAV file written as the mix runs; the sizes are filled in when it closes.
class WavWriter {
 public:
  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) return false;
    // Zeros hold the header's place, so the samples start at byte 44 and Close can fill the header
    // in without moving them.
    unsigned char header[44] = {};
    std::fwrite(header, 1, sizeof header, f_);
    return true;
  }
  // `count` is in single samples, not stereo frames: a block of 2048 frames arrives as 4096
  // samples and adds 8192 bytes.
  void Write(const int16_t* samples, size_t count) {
    if (!f_) return;
    std::fwrite(samples, sizeof(int16_t), count, f_);
    bytes_ += count * sizeof(int16_t);
  }
  void Close() {
    if (!f_) return;
    // WAV numbers are stored lowest byte first, so they are written byte by byte whatever the
    // machine's own order.
    auto u32 = [](unsigned char* p, uint32_t v) {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto u16 = [](unsigned char* p, uint16_t v) {
      p[0] = static_cast<unsigned char>(v);
      p[1] = static_cast<unsigned char>(v >> 8);
    };
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes plus the samples. One
    // second of sound is 176400 bytes, giving 176436 here.
    u32(h + 4, static_cast<uint32_t>(36 + bytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    u32(h + 16, 16);
    u16(h + 20, 1);  // PCM
    u16(h + 22, 2);
    u32(h + 24, AudioOut::kRate);
    u32(h + 28, AudioOut::kRate * 4);
    u16(h + 32, 4);
    u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    u32(h + 40, static_cast<uint32_t>(bytes_));
    std::fseek(f_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f_);
    std::fclose(f_);
    f_ = nullptr;
  }
  ~WavWriter() { Close(); }

 private:
  std::FILE* f_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace

struct AudioOut::Impl {
  bool open = false;
  AudioOutOptions options;
  std::string soundDir;
  Log* log = nullptr;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  SDL_AudioDeviceID sdlDevice = 0;
  bool ownsSdlAudio = false;
  WavWriter wav;
  std::vector<int16_t> captured;
  std::vector<int16_t> block;
  double due = 0;      // frames the game's time asks for so far
  uint64_t mixed = 0;  // frames mixed so far

  std::map<std::string, ALuint, std::less<>> buffers;  // 0: the clip could not be loaded
  ClipDecoder decoder;                                 // every clip decoded ahead, off the frame
  std::vector<ALuint> freeSources;

  // What has been carried out so far for one AudioSource, for Sync to compare with the source's
  // present state.
  struct Track {
    // Tells successive owners of the same handle index apart.
    uint32_t generation = 0;
    uint64_t stamp = 0;
    int playCount = 0;
    int oneShotCount = 0;
    ALuint main = 0;            // its own clip
    std::vector<ALuint> shots;  // one-shots still sounding
    uint64_t seenFrame = 0;
    // True while the index stands in `active`, which keeps it from being added twice.
    bool listed = false;
  };
  // Indexed by the source's handle index; `active` lists the entries in use, so the silencing pass
  // need not walk the whole array.
  std::vector<Track> tracks;
  std::vector<uint32_t> active;
  std::vector<AudioSource*> frameSources;
  std::function<void(GameObject&)> collect;
  uint64_t frame = 0;
  // Listener frame (world), for placing spatial sources.
  Vec3 ear{0, 0, 0}, earRight = Vec3::Right(), earUp = Vec3::Up(), earFwd = Vec3::Forward();

  // Looks a clip up once and keeps the answer, failures included: a missing clip is stored as 0,
  // logged a single time and not asked for again.
  ALuint Buffer(const std::string& clip) {
    auto it = buffers.find(clip);
    if (it != buffers.end()) return it->second;
    ALuint buf = 0;
    const DecodedClip pcm = decoder.Take(clip);
    if (pcm.ok()) {
      alGenBuffers(1, &buf);
      // OpenAL copies the samples here, so `pcm` may end with this call.
      alBufferData(buf, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.pcm.data(),
                   static_cast<ALsizei>(pcm.pcm.size() * sizeof(short)), pcm.rate);
      if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        buf = 0;
      }
    }
    if (!buf && log) log->Write("desktop: no sound clip \"" + clip + "\"");
    buffers.emplace(clip, buf);
    return buf;
  }

  // Prefers a source parked by Release over creating one. Returns 0 when OpenAL gives no more, and
  // the callers then leave that sound out.
  ALuint TakeSource() {
    ALuint s = 0;
    if (!freeSources.empty()) {
      s = freeSources.back();
      freeSources.pop_back();
    } else {
      // Clears any older error, so the check below speaks for alGenSources alone.
      alGetError();
      alGenSources(1, &s);
      if (alGetError() != AL_NO_ERROR) return 0;
    }
    // Positions are read relative to the listener, which stays at its default place; Place does
    // the turning into the listener's frame.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    return s;
  }

  // Stops before detaching, because OpenAL refuses to change the buffer of a playing source. The
  // caller's variable is zeroed, so a second Release of it does nothing.
  void Release(ALuint& s) {
    if (!s) return;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    freeSources.push_back(s);
    s = 0;
  }

  static bool Sounding(ALuint s) {
    ALint state = AL_STOPPED;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // A source not yet started counts as sounding; a stopped one, which is how a clip without
    // looping ends, does not.
    return state == AL_PLAYING || state == AL_INITIAL;
  }

  // Leaves the track's counters alone, so silencing does not by itself make Sync start the clip
  // again.
  void Silence(Track& t) {
    Release(t.main);
    for (ALuint& s : t.shots) Release(s);
    t.shots.clear();
  }

  void Place(ALuint al, const AudioSource& s, float gain) {
    alSourcef(al, AL_GAIN, gain);
    alSourcef(al, AL_PITCH, std::clamp(s.pitch, kMinPitch, kMaxPitch));
    if (!s.spatial) {
      alSource3f(al, AL_POSITION, 0, 0, 0);
      // With no rolloff and a position at the listener, only the gain decides the loudness.
      alSourcef(al, AL_ROLLOFF_FACTOR, 0);
      return;
    }
    // In the listener's frame, OpenAL's axes: x right, y up, -z ahead.
    Vec3 d = DrawnPose(s.gameObject()).position - ear;
    // A source 10 m straight ahead of the camera lands at (0, 0, -10).
    alSource3f(al, AL_POSITION, Dot(d, earRight), Dot(d, earUp), -Dot(d, earFwd));
    // The limits stay at least 0.1 m apart, since the linear model divides by their difference.
    // With 2 m and 10 m, a source 6 m away is heard at 1 - 4/8, half its gain.
    const float minD = std::max(0.1f, s.minDistanceM);
    alSourcef(al, AL_REFERENCE_DISTANCE, minD);
    alSourcef(al, AL_MAX_DISTANCE, std::max(minD + 0.1f, s.maxDistanceM));
    alSourcef(al, AL_ROLLOFF_FACTOR, 1);
  }

  // Brings one source's track up to date: claims the track, acts on changed counters, then
  // refreshes or releases what is sounding.
  void Sync(Engine& engine, AudioSource& s) {
    const uint32_t index = s.handleIndex();
    // The 64 spare entries save a resize for each new source. It must come before `t` is taken, as
    // growing the array moves the tracks.
    if (index >= tracks.size()) tracks.resize(index + 64);
    Track& t = tracks[index];
    if (t.generation != s.handleGeneration()) {
      // The index now belongs to another source, so the former owner's sound stops first. `listed`
      // is carried over because the index may still be in `active`. The counters restart at 0, so
      // a source already playing when first seen is started too.
      Silence(t);
      const bool listed = t.listed;
      t = Track{};
      t.generation = s.handleGeneration();
      t.listed = listed;
    }
    if (!t.listed) {
      active.push_back(index);
      t.listed = true;
    }
    t.seenFrame = frame;
    const bool playing = s.isPlaying();
    if (t.stamp != s.changeStamp()) {
      t.stamp = s.changeStamp();
      // A changed count restarts the clip from its beginning, even if the same clip is still
      // sounding.
      if (s.playCount() != t.playCount) {
        t.playCount = s.playCount();
        Release(t.main);
        if (playing && !s.clip.empty()) {
          if (ALuint buf = Buffer(s.clip.name)) {
            t.main = TakeSource();
            if (t.main) {
              alSourcei(t.main, AL_BUFFER, static_cast<ALint>(buf));
              alSourcei(t.main, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
              Place(t.main, s, engine.audio().GainOf(s));
              alSourcePlay(t.main);
            }
          }
        }
      }
      // A one-shot takes a source of its own and leaves the main clip and earlier one-shots
      // running.
      if (s.oneShotCount() != t.oneShotCount) {
        t.oneShotCount = s.oneShotCount();
        if (!s.lastOneShot().empty()) {
          if (ALuint buf = Buffer(s.lastOneShot().name)) {
            if (ALuint shot = TakeSource()) {
              alSourcei(shot, AL_BUFFER, static_cast<ALint>(buf));
              alSourcei(shot, AL_LOOPING, AL_FALSE);
              Place(shot, s, engine.audio().GainOf(s));
              alSourcePlay(shot);
              t.shots.push_back(shot);
            }
          }
        }
      }
    }
    // A source that is not playing loses its one-shots along with its own clip.
    if (!playing) {
      Silence(t);
      return;
    }
    const float gain = engine.audio().GainOf(s);
    if (t.main) {
      if (!Sounding(t.main)) {
        // The clip has run out: its source goes back to the pool, and clipPlaying turns false from
        // here on.
        Release(t.main);
      } else {
        // Looping, gain, pitch and position are set again on each sync, so changes made during
        // play are heard.
        alSourcei(t.main, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
        Place(t.main, s, gain);
      }
    }
    // Packs the shots still sounding to the front. `keep` never passes the one being read, so no
    // unread entry is overwritten, and the resize cuts off the released rest.
    size_t keep = 0;
    for (ALuint shot : t.shots) {
      if (Sounding(shot)) {
        Place(shot, s, gain);
        t.shots[keep++] = shot;
      } else {
        Release(shot);
      }
    }
    t.shots.resize(keep);
  }

  // Renders in blocks of at most 2048 frames, which bounds the size of `block`: 5000 frames become
  // 2048, 2048 and 904. A frame is two 16-bit samples, hence n * 2 samples and n * 4 bytes.
  void Mix(size_t frames) {
    while (frames > 0) {
      const size_t n = std::min<size_t>(frames, 2048);
      block.resize(n * 2);
      alcRenderSamplesSOFT(device, block.data(), static_cast<ALCsizei>(n));
      if (sdlDevice) SDL_QueueAudio(sdlDevice, block.data(), static_cast<Uint32>(n * 4));
      wav.Write(block.data(), block.size());
      if (options.keepCapture) captured.insert(captured.end(), block.begin(), block.end());
      mixed += n;
      frames -= n;
    }
  }

  void OpenDevice() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
      // Remembered so that Close shuts down SDL audio only if it was started here.
      ownsSdlAudio = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    // No callback means the sound is queued by Mix. Allowing no changes makes SDL convert for the
    // card, so the mix keeps its own format.
    sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!sdlDevice) {
      if (log)
        log->Write(std::string("desktop: no sound card, mixing silently: ") + SDL_GetError());
      return;
    }
    // SDL opens devices paused.
    SDL_PauseAudioDevice(sdlDevice, 0);
  }
};

AudioOut::AudioOut() : impl_(std::make_unique<Impl>()) {}

AudioOut::~AudioOut() { Close(); }

bool AudioOut::Open(const std::string& assetDir, Log& log, const AudioOutOptions& options) {
  Close();
  Impl& s = *impl_;
  s.log = &log;
  s.options = options;
  s.soundDir = assetDir + "/sounds";
  s.decoder.Start(s.soundDir);
  s.device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!s.device) {
    log.Write("desktop: no audio: OpenAL has no loopback device");
    return false;
  }
  // The format must match what Mix hands over: 16-bit stereo at kRate.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_SHORT_SOFT,
                          ALC_FREQUENCY,
                          kRate,
                          ALC_MONO_SOURCES,
                          192,
                          ALC_STEREO_SOURCES,
                          16,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  s.context = alcCreateContext(s.device, attrs);
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    log.Write("desktop: no audio: OpenAL could not mix 16-bit stereo");
    if (s.context) alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    return false;
  }
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  alDopplerFactor(0);
  if (!options.recordPath.empty() && !s.wav.Open(options.recordPath))
    log.Error("desktop: cannot write the recording " + options.recordPath);
  if (options.useDevice) s.OpenDevice();
  // Passing over inactive objects and disabled sources is what silences them: their tracks go
  // unseen in the next Update.
  s.collect = [&s](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& up : o.components()) {
      auto* src = dynamic_cast<AudioSource*>(up.get());
      if (src && src->enabled()) s.frameSources.push_back(src);
    }
  };
  s.open = true;
  // A little silence ahead, so the card never waits for the first frame.
  if (s.sdlDevice) {
    // 0.06 s × 44100 is 2646 frames. `due` starts at this lead, so later updates add to it instead
    // of using it up.
    s.due = kDeviceLeadS * kRate;
    s.Mix(static_cast<size_t>(s.due));
  }
  return true;
}

// The order matters: sources are deleted before the buffers they may hold, and both while the
// context is still current.
void AudioOut::Close() {
  Impl& s = *impl_;
  if (!s.open) return;
  s.wav.Close();
  if (s.sdlDevice) SDL_CloseAudioDevice(s.sdlDevice);
  s.sdlDevice = 0;
  if (s.ownsSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.ownsSdlAudio = false;
  // Silence moves the tracks' sources into freeSources, so the single delete below covers them
  // too.
  for (auto& t : s.tracks) s.Silence(t);
  s.tracks.clear();
  s.active.clear();
  if (!s.freeSources.empty())
    alDeleteSources(static_cast<ALsizei>(s.freeSources.size()), s.freeSources.data());
  s.freeSources.clear();
  for (auto& [name, b] : s.buffers)
    if (b) alDeleteBuffers(1, &b);
  s.buffers.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.decoder.Stop();
  s.open = false;
}

bool AudioOut::isOpen() const { return impl_->open; }
bool AudioOut::hasDevice() const { return impl_->sdlDevice != 0; }

void AudioOut::Update(Engine& engine, double seconds) {
  Impl& s = *impl_;
  if (!s.open) return;
  s.frameSources.clear();
  engine.ForEachObject(s.collect);
  Update(engine, seconds, s.frameSources);
}

void AudioOut::Update(Engine& engine, double seconds, const std::vector<AudioSource*>& sources) {
  Impl& s = *impl_;
  if (!s.open) return;
  ++s.frame;
  // Heard from where the frame is drawn: a source on the bus and a cab camera move with it
  // between physics steps.
  if (Camera* cam = engine.mainCamera()) {
    // Without a camera the listener stays where it last was.
    const Pose ear = DrawnPose(cam->gameObject());
    s.ear = ear.position;
    s.earRight = ear.rotation * Vec3::Right();
    s.earUp = ear.rotation * Vec3::Up();
    s.earFwd = ear.rotation * Vec3::Forward();
  }
  // The lead sources set their groups' levels before any source is heard.
  for (AudioSource* src : sources)
    if (src->leadsGroup) engine.audio().SetGroupLevel(src->group, src->volume);
  for (AudioSource* src : sources) s.Sync(engine, *src);
  // Sources no longer live (switched off, hidden, destroyed) fall silent.
  size_t keep = 0;
  for (uint32_t index : s.active) {
    Impl::Track& t = s.tracks[index];
    if (t.seenFrame != s.frame) {
      // Taking the index off the list lets Sync add it again if the source comes back.
      s.Silence(t);
      t.seenFrame = 0;
      t.listed = false;
      continue;
    }
    s.active[keep++] = index;
  }
  s.active.resize(keep);

  if (seconds > 0) s.due += seconds * kRate;
  // The limit is 0.25 s, or 44100 bytes. Clearing comes before mixing, so the newest sound is
  // still queued.
  if (s.sdlDevice && SDL_GetQueuedAudioSize(s.sdlDevice) > kDeviceMaxQueueS * kRate * 4) {
    // The game fell behind the card and caught up at once: drop the backlog, not the sound.
    SDL_ClearQueuedAudio(s.sdlDevice);
  }
  // Only whole frames are mixed and the fraction stays in `due`: at 144 updates a second each asks
  // for 306.25 frames, so three mix 306 and the fourth 307.
  if (s.due > static_cast<double>(s.mixed)) s.Mix(static_cast<size_t>(s.due - s.mixed));
}

// The generation check keeps a new source from being answered for by the former owner of its
// index. One-shots do not count.
bool AudioOut::clipPlaying(const AudioSource& source) const {
  const uint32_t i = source.handleIndex();
  const auto& tr = impl_->tracks;
  if (i >= tr.size() || tr[i].generation != source.handleGeneration() || !tr[i].main) return false;
  return Impl::Sounding(tr[i].main);
}

float AudioOut::clipGain(const AudioSource& source) const {
  // Also proves that the index and `main` used below are valid.
  if (!clipPlaying(source)) return 0;
  ALfloat g = 0;
  alGetSourcef(impl_->tracks[source.handleIndex()].main, AL_GAIN, &g);
  return g;
}

float AudioOut::clipPitch(const AudioSource& source) const {
  if (!clipPlaying(source)) return 0;
  ALfloat p = 0;
  alGetSourcef(impl_->tracks[source.handleIndex()].main, AL_PITCH, &p);
  return p;
}

int AudioOut::loadedClipCount() const {
  int n = 0;
  for (const auto& [k, b] : impl_->buffers) n += b ? 1 : 0;
  return n;
}

// Close does not empty it, so it can be read afterwards.
const std::vector<int16_t>& AudioOut::capture() const { return impl_->captured; }

std::vector<int16_t> ReadWavStereo16(const std::string& path, int* rate) {
  std::vector<int16_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char h[44];
  // Accepts only the plain 44-byte header layout that WavWriter produces, with 2 channels and 16
  // bits.
  if (std::fread(h, 1, 44, f) == 44 && std::memcmp(h, "RIFF", 4) == 0 &&
      std::memcmp(h + 8, "WAVE", 4) == 0 && h[22] == 2 && h[34] == 16) {
    if (rate) *rate = h[24] | h[25] << 8 | h[26] << 16 | h[27] << 24;
    const uint32_t bytes = h[40] | h[41] << 8 | h[42] << 16 | static_cast<uint32_t>(h[43]) << 24;
    out.resize(bytes / 2);
    // Trimmed to what was really read, so a file cut short gives fewer samples and no padding.
    out.resize(std::fread(out.data(), 2, out.size(), f));
  }
  std::fclose(f);
  return out;
}

}  // namespace bl::desktop
