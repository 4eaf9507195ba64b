#!/usr/bin/env bash
# The game as a packager installs it: `cmake --install` into a temporary prefix, the installed
# program run from another folder plays bus level 0, the desktop entry and the metainfo pass
# their validators, and the .deb holds the program, its data, icons and metainfo and runs from
# where it unpacks. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
app_id="$(basename "$tmp"/prefix/share/applications/*.desktop .desktop)"
for f in bin/busline share/busline/levels/bus_night_0.json share/busline/sounds/horn.ogg \
         "share/metainfo/$app_id.metainfo.xml" share/man/man6/busline.6 share/doc/busline/LICENSE; do
  [ -e "$tmp/prefix/$f" ] || fail "cmake --install left out $f"
done
# Every data file of the source tree's assets is installed (the scripts that made them are not).
(cd "$build" && cd "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' CMakeCache.txt)/assets" &&
  find . -type f ! -name '*.sh' ! -name '*.py' ! -name '*.md' | sort) >"$tmp/want"
(cd "$tmp/prefix/share/busline" && find . -type f | sort) >"$tmp/got"
diff "$tmp/want" "$tmp/got" >/dev/null || fail "installed data differs: $(diff "$tmp/want" "$tmp/got" | head -5)"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$tmp/prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -s "$icon" ] || fail "no ${size}px icon"
done

desktop-file-validate "$tmp/prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$tmp/prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate failed"

# Run from an unrelated folder: the data is found beside the program, not in the build tree.
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
out="$("$tmp/prefix/bin/busline" --headless --autopilot --play bus:0:0 --store "$tmp/a.db")" ||
  fail "the installed program did not complete bus level 0: $(echo "$out" | tail -3)"
echo "$out" | grep -q "^result: complete flow=bus mode=0 level=0" || fail "no result line"

# The package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >/dev/null
deb="$(ls "$tmp"/pkg/*.deb)"
list="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/busline ./usr/share/busline/levels/bus_night_0.json \
         ./usr/share/busline/sounds/horn.ogg ./usr/share/busline/locale/de.po "./usr/share/metainfo/$app_id.metainfo.xml" \
         "./usr/share/applications/$app_id.desktop" \
         "./usr/share/icons/hicolor/16x16/apps/$app_id.png" \
         "./usr/share/icons/hicolor/512x512/apps/$app_id.png"; do
  echo "$list" | grep -q " $f\$" || fail "the .deb holds no $f"
done
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the .deb depends on no SDL2"
dpkg-deb -x "$deb" "$tmp/root"
out="$("$tmp/root/usr/bin/busline" --headless --autopilot --play bus:0:0 --store "$tmp/b.db")" ||
  fail "the unpacked .deb's program did not complete bus level 0"
echo "install test: ok ($(basename "$deb"))"
