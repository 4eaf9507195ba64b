#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are present.
#   bootstrap.sh run    what building and playing need (tools/run.sh)
#   bootstrap.sh test   that and what the tests, benchmarks and packaging checks need (default)
# Add a package to RUN_PACKAGES when the game needs it to build or run, else to TEST_PACKAGES.
set -euo pipefail

RUN_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libsqlite3-dev
  libbullet-dev
  libsdl2-dev libopenal-dev
  libimgui-dev libstb-dev libtinygltf-dev
  nlohmann-json3-dev
  libgl-dev libgl1-mesa-dri
  fonts-dejavu-core libfontconfig-dev
)

TEST_PACKAGES=(
  git clang
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3
  xvfb xauth xdotool imagemagick
  desktop-file-utils appstream dpkg-dev gettext
)

case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: bootstrap.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
