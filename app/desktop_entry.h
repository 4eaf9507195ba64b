#pragma once
// The windowed game.
#include "app/cli.h"

namespace bl::app {

int RunDesktopGame(const DesktopOptionsArgs& options);

}  // namespace bl::app
