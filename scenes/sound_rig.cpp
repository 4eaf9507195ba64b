/*
 * Builds the audio objects that scenes have in common: a vehicle's sound rig, a panel's jingle and
 * the starting group levels. AddVehicleSounds puts the sources under one child of the vehicle and
 * gives VehicleSounds pointers to them, while StoredAudioLevels copies the saved settings into the
 * audio system at set-up.
 */
#include "scenes/sound_rig.h"

#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "scenes/build_helpers.h"
#include "shell/keys.h"

namespace bl::scenes {

namespace {

AudioSource& Source(Scene& s, GameObject& parent, std::string name, AudioClip clip) {
  auto& src = Place(s, std::move(name), &parent, {}).AddComponent<AudioSource>();
  src.clip = std::move(clip);
  return src;
}

class StoredAudioLevels : public Component {
 public:
  void OnSetUp() override {
    Store& store = engine().store();
    AudioSystem& audio = engine().audio();
    // The 1 is the fallback for a level that has not been stored yet.
    audio.SetGroupLevel(AudioGroup::Effects, store.GetFloat(keys::SoundVolume, 1));
    audio.SetGroupLevel(AudioGroup::Music, store.GetFloat(keys::MusicVolume, 1));
  }
};

}  // namespace

VehicleSounds& AddVehicleSounds(Scene& s, GameObject& vehicle, VehicleController& controller) {
  GameObject& rig = Place(s, "VehicleSounds", &vehicle, {});
  auto& sounds = rig.AddComponent<VehicleSounds>();
  sounds.vehicle = &controller;
  sounds.engineSound = &Source(s, rig, "EngineSound", AudioClip{"engine_loop", 2});
  sounds.squeal = &Source(s, rig, "TyreSqueal", AudioClip{"squeal", 1});
  sounds.effects = &Source(s, rig, "VehicleFx", AudioClip{});
  AudioSource& beep = Source(s, rig, "ReverseBeeper", AudioClip{"reverse_beep", 1});
  beep.loop = true;
  beep.playOnEnable = true;
  beep.volume = 0.45f;
  // Enabling this source starts the beep and looping keeps it going, so it is left disabled here
  // to keep a fresh vehicle from beeping.
  beep.SetEnabled(false);
  sounds.reverseBeep = &beep;
  return sounds;
}

void AddJingle(GameObject& panel, const char* clip, float lengthS) {
  auto& src = panel.AddComponent<AudioSource>();
  src.clip = AudioClip{clip, lengthS};
  src.playOnEnable = true;
}

void AddStoredAudioLevels(Scene& s) {
  s.CreateObject("AudioLevels").AddComponent<StoredAudioLevels>();
}

}  // namespace bl::scenes
