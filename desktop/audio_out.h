#pragma once
// Plays the runtime's audio state through SDL2_mixer: every playing AudioSource is heard at
// volume × master volume, looping where set; one-shots overlap on free channels. Clips are
// files under <assets>/sounds named after the clip: <name>.ogg or <name>.wav. The committed
// clips (assets/sounds/make_sounds.sh): Pessenger_entring, Goto_Destination,
// Dropping_Pessengers, GoForNextJob, greetings (spoken); horn, horn2, door, click, footsteps,
// buzzer, collision, engine, indicator, count, coins, win, fail, music_menu, music_level.
#include <memory>
#include <string>

#include "platform/engine.h"

namespace bl::desktop {

class AudioOut {
 public:
  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Opens the audio device (falling back to SDL's silent "dummy" device). False when no device
  // at all could be opened; Update then does nothing.
  bool Open(const std::string& assetDir, Log& log);
  void Close();
  bool isOpen() const;
  // Brings the mixer in line with the sources; once per frame after the runtime's frame.
  void Update(Engine& engine);

  // For tests: the channel playing a source's own clip (-1 when none) and its volume 0..128.
  int channelOf(const AudioSource& source) const;
  int channelVolume(int channel) const;
  bool channelPlaying(int channel) const;
  int loadedClipCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bl::desktop
