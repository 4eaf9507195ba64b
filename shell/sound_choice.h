#pragma once
// The player's sound on/off choice. The showroom and garage buttons store it under "Sound", the
// settings panel under "SoundSetting"; both are written together, so whichever screen the
// player used last holds everywhere. A store from before they were kept in step is muted while
// either key says muted.
#include <optional>

#include "platform/engine.h"

namespace bl::sound_choice {

// true muted, false on; nothing when the keys hold neither code ("Sound" 2, say).
std::optional<bool> Muted(Store& store);

// Stores the choice under both keys.
void Choose(Store& store, bool muted);

// Master volume 0 or 1 after the stored choice; an unknown value leaves it alone. Returns the
// choice applied.
std::optional<bool> Apply(Engine& engine);

}  // namespace bl::sound_choice
