#pragma once
// The headless player: runs the game without a window on the fixed frame time, optionally with
// the autopilot, prints every engine log line, and reports the level's outcome.
#include <ostream>

#include "app/cli.h"

namespace bl::app {

// Exit codes: 0 level complete, 1 level failed, 3 game time ran out first.
int RunHeadless(const HeadlessOptions& options, std::ostream& out);

}  // namespace bl::app
