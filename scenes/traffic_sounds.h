#pragma once
// A traffic car's sound, heard from where it is: its engine note rising with its speed, and a
// horn when the player's vehicle keeps it waiting.
#include "platform/audio.h"
#include "scenes/traffic.h"

namespace bl::scenes {

class TrafficSounds : public Component {
 public:
  Ref<TrafficCar> car;
  Ref<AudioSource> source;  // the engine loop; the horn plays as a one-shot on it
  AudioClip horn{"car_horn", 0.6f};
  float honkAfterS = 3;  // standing this long with the player just ahead
  float honkAgainS = 7;
  float playerNearM = 18;

  void OnStart() override;
  void OnLateUpdate() override;
  int honks() const { return honks_; }

 private:
  float waitedS_ = 0;
  int honks_ = 0;
  // The source's change stamp while the engine loop started here plays for sure: nothing has
  // played or stopped it since (asking it reads the clock; it is asked every frame).
  uint64_t loopStamp_ = ~uint64_t{0};
  void Start(AudioSource& s);
};

// The spatial engine source and the sounds component on `car`'s object.
TrafficSounds& AddTrafficSounds(TrafficCar& car);

}  // namespace bl::scenes
