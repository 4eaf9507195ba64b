#pragma once
// Audio state: clips are named assets, sources play them, one master volume over all.
// Headless runs keep the state only; the desktop mixes every playing source at
// volume × its group's level × master volume, pitched and, when spatial, placed in the world
// around the main camera.
#include <string>

#include "platform/object.h"

namespace bl {

struct AudioClip {
  std::string name;  // file stem under assets/sounds, e.g. "horn1"
  float lengthS = 1.0f;
  bool empty() const { return name.empty(); }
  bool operator==(const AudioClip& o) const { return name == o.name; }
};

// Sound effects (announcements, horns, engines, clicks) follow the Sound volume, music the
// Music volume. A group's level is the volume of its live lead source: the source a settings
// slider drives (the level manager's button sound, the music source).
enum class AudioGroup { Effects, Music };

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1.0f;
  float pitch = 1.0f;  // playback rate: 2 plays an octave higher and twice as fast
  bool loop = false;
  bool playOnEnable = false;  // plays whenever the source becomes live
  AudioGroup group = AudioGroup::Effects;
  bool leadsGroup = false;  // its volume is its group's level (heard at volume × master)
  // Spatial sources are heard from the main camera: full loudness within minDistanceM, fading
  // with distance to silence at maxDistanceM, panned by direction.
  bool spatial = false;
  float minDistanceM = 6;
  float maxDistanceM = 120;

  void Play();                           // restarts from the beginning
  void PlayOneShot(const AudioClip& c);  // overlaps whatever plays on this source
  void Stop();
  bool isPlaying() const;

  // Read by tests and the desktop mixer.
  int playCount() const { return playCount_; }
  int oneShotCount() const { return oneShotCount_; }
  const AudioClip& lastOneShot() const { return lastOneShot_; }
  double playStartedRealTime() const { return playStartedAt_; }
  // Incremented at every Play/PlayOneShot/Stop so a mixer notices changes.
  uint64_t changeStamp() const { return stamp_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool playing_ = false;
  double playStartedAt_ = 0;
  double oneShotEndsAt_ = 0;
  int playCount_ = 0;
  int oneShotCount_ = 0;
  AudioClip lastOneShot_;
  uint64_t stamp_ = 0;
};

class AudioSystem {
 public:
  float masterVolume() const { return master_; }
  void SetMasterVolume(float v) { master_ = v; }

  // The level of a group: its lead source's volume when last seen (1 before any).
  float groupLevel(AudioGroup g) const { return level_[static_cast<int>(g)]; }
  void SetGroupLevel(AudioGroup g, float v) { level_[static_cast<int>(g)] = v; }
  // What a source is heard at, 0..1, before distance. The desktop mixer sets the group levels
  // from the lead sources it finds live each frame.
  float GainOf(const AudioSource& s) const;

 private:
  float master_ = 1.0f;
  float level_[2] = {1.0f, 1.0f};
};

}  // namespace bl
