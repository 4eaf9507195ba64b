#pragma once
// Audio state: clips are named assets, sources play them, one master volume over all.
// Headless runs keep the state only; the desktop mixes every playing source at
// volume × master volume.
#include <string>

#include "platform/object.h"

namespace bl {

struct AudioClip {
  std::string name;  // file stem under assets/sounds, e.g. "horn1"
  float lengthS = 1.0f;
  bool empty() const { return name.empty(); }
  bool operator==(const AudioClip& o) const { return name == o.name; }
};

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1.0f;
  bool loop = false;
  bool playOnEnable = false;  // plays whenever the source becomes live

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

 private:
  float master_ = 1.0f;
};

}  // namespace bl
