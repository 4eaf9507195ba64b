/*
 * Keeps the mute choice in step across two store keys and turns it into master volume.
 */
#include "shell/sound_choice.h"

#include "shell/keys.h"

namespace bl::sound_choice {

std::optional<bool> Muted(Store& store) {
  const int sound = store.GetInt(keys::Sound);
  // Tested before the "on" code because either key can mute: Sound 0 with SoundSetting 1 still
  // gives muted.
  if (sound == keys::kSoundMuted || store.GetInt(keys::SoundSetting) == 1) return true;
  if (sound == keys::kSoundOn) return false;
  return std::nullopt;
}

void Choose(Store& store, bool muted) {
  store.SetInt(keys::Sound, muted ? keys::kSoundMuted : keys::kSoundOn);
  store.SetInt(keys::SoundSetting, muted ? 1 : 0);
}

std::optional<bool> Apply(Engine& engine) {
  const std::optional<bool> muted = Muted(engine.store());
  if (muted) engine.audio().SetMasterVolume(*muted ? 0.0f : 1.0f);
  return muted;
}

}  // namespace bl::sound_choice
