#pragma once
// Starts a level the way a player choosing it in the menu would: "Mode" and "My_Level" stored
// as the menu stores them, then the same scene loads as the menu's load sequence.
#include "app/cli.h"
#include "platform/engine.h"

namespace bl::app {

// Returns false (and logs) when the choice names no scene.
bool StartLevel(Engine& engine, const PlayChoice& choice);

}  // namespace bl::app
