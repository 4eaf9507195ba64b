#pragma once
// Hurrying cut-scenes: while the player holds the hurry input (space, a pad button, a finger
// on the screen) during a pick-up, drop-off or checkpost cut-scene, each presented frame runs
// several simulation frames of the same length. The simulation itself is unchanged, so the
// outcome, rewards and game time are those of a run without it.
#include "platform/engine.h"

namespace bl::scenes {

inline constexpr int kCutSceneHurry = 4;

// A cut-scene holds the bus: the level's cinematic border is in.
bool CutSceneRunning(Engine& engine);

// Simulation frames to run for the next presented frame.
int FramesPerPresent(Engine& engine, bool hurryHeld);

}  // namespace bl::scenes
