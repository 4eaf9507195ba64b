#pragma once
// The driven vehicle's sounds: the engine following its revs and load, tyre squeal while the
// tyres slip, the air brakes' hiss when it comes to a stand, the indicator's tick and tock with
// the flasher, and the reverse beeper while reverse is engaged.
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/vehicle.h"

namespace bl {

class VehicleSounds : public Component {
 public:
  Ref<VehicleController> vehicle;
  Ref<AudioSource> engineSound;  // looping engine note
  Ref<AudioSource> squeal;       // looping tyre squeal
  Ref<AudioSource> effects;      // one-shots: brake hiss, indicator ticks
  Ref<AudioSource> reverseBeep;  // looping, on while in reverse
  AudioClip airBrake{"air_brake", 1.1f};
  AudioClip tick{"tick", 0.05f};
  AudioClip tock{"tock", 0.05f};
  float clipRpm = 800;  // the revs the engine loop was made at
  float engineVolume = 0.8f;

  void OnStart() override;
  void OnLateUpdate() override;

 private:
  bool lit_ = false;
  bool rolling_ = false;  // moved since it last stood
  float squealLevel_ = 0;
};

}  // namespace bl
