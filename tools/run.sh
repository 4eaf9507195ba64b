#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: in a window when a display exists,
# otherwise the headless player (the program itself decides). Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh run
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target busline
exec ./build/dev/busline "$@"
