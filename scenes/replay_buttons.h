#pragma once
// The replay buttons of a level's panels: "Watch replay" on the completion and failure panels,
// "Last 10 s" on the failure and pause panels. What they do belongs to whoever records the
// run (the window); with nobody to hand the request to, the panels have no such buttons.
#include <functional>

#include "platform/scene.h"

namespace bl {
class Game_Managar;
}

namespace bl::scenes {

enum class ReplayRequest { WatchRun, LastSeconds };

// Set by the window before levels load; empty clears it.
void SetReplayHandler(std::function<void(ReplayRequest)> handler);
bool HaveReplayHandler();

inline constexpr const char* kWatchReplayButton = "WatchReplayBtn";
inline constexpr const char* kFailWatchReplayButton = "FailWatchReplayBtn";
inline constexpr const char* kFailLastSecondsButton = "FailLastSecondsBtn";
inline constexpr const char* kPauseLastSecondsButton = "PauseLastSecondsBtn";

void AddReplayButtons(Scene& s, Game_Managar& gm);

}  // namespace bl::scenes
