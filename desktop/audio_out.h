#pragma once
// Plays the runtime's audio state through OpenAL Soft: every playing AudioSource is heard at
// AudioSystem::GainOf (volume × group level × master volume) and at its pitch, looping where
// set; one-shots overlap. Spatial sources are placed around the main camera, panned and faded
// with distance. Clips are Ogg Vorbis files under <assets>/sounds named after the clip. The
// committed clips (assets/sounds/make_sounds.sh): Pessenger_entring, Goto_Destination,
// Dropping_Pessengers, GoForNextJob, greetings (spoken); horn, horn2, door, click, footsteps,
// buzzer, collision, engine, indicator, count, coins, win, fail, music_menu, music_level, and
// the driving sounds engine_loop, squeal, air_brake, tick, tock, reverse_beep, car_engine,
// car_horn.
//
// OpenAL mixes into memory (a loopback device); those samples go to the sound card and, when
// asked, to a WAV file, so a recording holds exactly what the player hears. Without a sound
// card the mix still runs: recordings and tests need none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace bl::desktop {

struct AudioOutOptions {
  bool useDevice = true;     // play on the sound card when there is one
  std::string recordPath;    // write every mixed sample to this WAV file (16-bit stereo)
  bool keepCapture = false;  // keep every mixed sample in memory (tests)
};

class AudioOut {
 public:
  static constexpr int kRate = 44100;  // stereo frames a second

  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Sets up the mixer (false when OpenAL cannot mix at all; Update then does nothing).
  bool Open(const std::string& assetDir, Log& log, const AudioOutOptions& options = {});
  void Close();  // finishes the recording
  bool isOpen() const;
  bool hasDevice() const;  // a sound card plays the mix
  // Brings the mix in line with the sources, then mixes `seconds` more sound; once per frame
  // after the runtime's frame, with the time that frame stands for.
  void Update(Engine& engine, double seconds);
  // The same with the frame's live sources already found (scene_scan.h), in hierarchy order.
  void Update(Engine& engine, double seconds, const std::vector<AudioSource*>& sources);

  // For tests: whether a source's own clip is playing, and at what gain and pitch.
  bool clipPlaying(const AudioSource& source) const;
  float clipGain(const AudioSource& source) const;
  float clipPitch(const AudioSource& source) const;
  int loadedClipCount() const;
  // Interleaved left/right samples mixed so far (with keepCapture).
  const std::vector<int16_t>& capture() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Interleaved stereo 16-bit samples of a WAV file written by AudioOut (empty when unreadable).
std::vector<int16_t> ReadWavStereo16(const std::string& path, int* rate = nullptr);

}  // namespace bl::desktop
