#include "desktop/audio_out.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "platform/audio.h"

namespace bl::desktop {

namespace {
constexpr int kChannels = 48;
}

struct AudioOut::Impl {
  bool open = false;
  bool ownsAudioSubsystem = false;
  std::string soundDir;
  Log* log = nullptr;
  std::map<std::string, Mix_Chunk*, std::less<>> chunks;
  // Per source, by handle index.
  struct Track {
    uint32_t generation = 0;
    uint64_t stamp = 0;
    int playCount = 0;
    int oneShotCount = 0;
    int channel = -1;         // its own clip
    int oneShotChannel = -1;  // the latest one-shot
    uint64_t seenFrame = 0;
    bool listed = false;  // in `active`
  };
  std::vector<Track> tracks;
  std::vector<uint32_t> active;  // handle indices with a channel
  uint64_t frame = 0;
  Engine* engine = nullptr;
  std::function<void(GameObject&)> visitor;
  // Which track owns each channel, so a reused channel is not stopped by its old owner.
  int owner[kChannels];

  Mix_Chunk* Chunk(const std::string& clip) {
    auto it = chunks.find(clip);
    if (it != chunks.end()) return it->second;
    Mix_Chunk* c = nullptr;
    for (const char* ext : {".ogg", ".wav"}) {
      std::string path = soundDir + "/" + clip + ext;
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      c = Mix_LoadWAV(path.c_str());
      if (c) break;
    }
    if (!c && log) log->Write("desktop: no sound clip \"" + clip + "\"");
    chunks.emplace(clip, c);
    return c;
  }

  void Halt(int& channel, uint32_t index) {
    if (channel >= 0 && owner[channel] == static_cast<int>(index)) {
      Mix_HaltChannel(channel);
      owner[channel] = -1;
    }
    channel = -1;
  }

  int Volume(const AudioSource& s) const {
    float v =
        std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(engine->audio().masterVolume(), 0.0f, 1.0f);
    return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f);
  }

  void Visit(GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& up : o.components()) {
      auto* s = dynamic_cast<AudioSource*>(up.get());
      if (s && s->enabled()) See(*s);
    }
  }

  void See(AudioSource& s) {
    uint32_t index = s.handleIndex();
    if (index >= tracks.size()) tracks.resize(index + 64);
    Track& t = tracks[index];
    if (t.generation != s.handleGeneration()) {
      Halt(t.channel, index);
      Halt(t.oneShotChannel, index);
      bool listed = t.listed;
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
      if (s.playCount() != t.playCount) {
        t.playCount = s.playCount();
        Halt(t.channel, index);
        if (playing && !s.clip.empty()) {
          if (Mix_Chunk* c = Chunk(s.clip.name)) {
            int ch = Mix_PlayChannel(-1, c, s.loop ? -1 : 0);
            if (ch >= 0) {
              t.channel = ch;
              owner[ch] = static_cast<int>(index);
            }
          }
        }
      }
      if (s.oneShotCount() != t.oneShotCount) {
        t.oneShotCount = s.oneShotCount();
        if (!s.lastOneShot().empty()) {
          if (Mix_Chunk* c = Chunk(s.lastOneShot().name)) {
            int ch = Mix_PlayChannel(-1, c, 0);
            if (ch >= 0) {
              Mix_Volume(ch, Volume(s));
              t.oneShotChannel = ch;
              owner[ch] = static_cast<int>(index);
            }
          }
        }
      }
    }
    if (!playing) {
      Halt(t.channel, index);
      Halt(t.oneShotChannel, index);
    }
    if (t.channel >= 0) {
      if (!Mix_Playing(t.channel)) {
        owner[t.channel] = -1;
        t.channel = -1;
      } else {
        Mix_Volume(t.channel, Volume(s));
      }
    }
  }
};

AudioOut::AudioOut() : impl_(std::make_unique<Impl>()) {
  std::fill(std::begin(impl_->owner), std::end(impl_->owner), -1);
  impl_->visitor = [this](GameObject& o) { impl_->Visit(o); };
}

AudioOut::~AudioOut() { Close(); }

bool AudioOut::Open(const std::string& assetDir, Log& log) {
  Impl& s = *impl_;
  s.log = &log;
  s.soundDir = assetDir + "/sounds";
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Write(std::string("desktop: no audio: ") + SDL_GetError());
        return false;
      }
    }
    s.ownsAudioSubsystem = true;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    // No sound card (a CI machine): SDL's dummy device consumes the mix silently.
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      log.Write(std::string("desktop: no audio device: ") + Mix_GetError());
      return false;
    }
  }
  Mix_AllocateChannels(kChannels);
  s.open = true;
  return true;
}

void AudioOut::Close() {
  Impl& s = *impl_;
  if (!s.open) return;
  Mix_HaltChannel(-1);
  for (auto& [name, c] : s.chunks)
    if (c) Mix_FreeChunk(c);
  s.chunks.clear();
  Mix_CloseAudio();
  Mix_Quit();
  if (s.ownsAudioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.open = false;
}

bool AudioOut::isOpen() const { return impl_->open; }

void AudioOut::Update(Engine& engine) {
  Impl& s = *impl_;
  if (!s.open) return;
  s.engine = &engine;
  ++s.frame;
  engine.ForEachObject(s.visitor);
  // Sources no longer live (switched off, hidden, destroyed) fall silent.
  size_t keep = 0;
  for (uint32_t index : s.active) {
    Impl::Track& t = s.tracks[index];
    if (t.seenFrame != s.frame) {
      s.Halt(t.channel, index);
      s.Halt(t.oneShotChannel, index);
      t.seenFrame = 0;
      t.listed = false;
      continue;
    }
    s.active[keep++] = index;
  }
  s.active.resize(keep);
}

int AudioOut::channelOf(const AudioSource& source) const {
  uint32_t i = source.handleIndex();
  if (i >= impl_->tracks.size() || impl_->tracks[i].generation != source.handleGeneration())
    return -1;
  return impl_->tracks[i].channel;
}

int AudioOut::channelVolume(int channel) const {
  return channel >= 0 ? Mix_Volume(channel, -1) : 0;
}
bool AudioOut::channelPlaying(int channel) const {
  return channel >= 0 && Mix_Playing(channel) != 0;
}
int AudioOut::loadedClipCount() const {
  int n = 0;
  for (const auto& [k, c] : impl_->chunks) n += c ? 1 : 0;
  return n;
}

}  // namespace bl::desktop
