#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh test
# BL_WERROR=ON (CI) makes any compiler warning an error; set each time, so it never sticks.
cmake --preset dev -DBL_WERROR="${BL_WERROR:-OFF}" >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev -j "$(nproc)"
