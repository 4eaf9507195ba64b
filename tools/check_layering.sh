#!/usr/bin/env bash
# Checks every #include of every folder with C++ sources against the layer the folder sits in
# (the build enforces the same through include paths; this names the offending line).
# A folder without a rule fails: a new folder says which layer it belongs to here.
root="${1:-.}"
cd "$root" || exit 2

game="shell|levels|menus|cargo|presentation"
# Project folders each folder may include, and library headers it must not.
declare -A allow forbid
lower='bt|Bullet|bullet/|LinearMath|sqlite3|SDL|imgui|backends/imgui|GL/|nlohmann|tiny_gltf|AL/|stb_'
allow[platform]="platform";                      forbid[platform]="$lower"
allow[runtime]="platform|runtime";                forbid[runtime]='SDL|imgui|backends/imgui|GL/|nlohmann|tiny_gltf|AL/'
for d in shell levels menus cargo presentation; do
  allow[$d]="platform|$game";                     forbid[$d]="$lower"
done
allow[scenes]="platform|runtime|$game|scenes";    forbid[scenes]='SDL|imgui|backends/imgui|GL/|AL/'
# desktop/: the options screen reads and writes the store keys of shell/keys.h.
allow[desktop]="platform|runtime|desktop|shell";   forbid[desktop]='sqlite3'
allow[app]="platform|runtime|$game|scenes|desktop|app"; forbid[app]=''
allow[tests]="platform|runtime|$game|scenes|desktop|app|tests"; forbid[tests]=''
# bench/: bench_desktop_* measure the frontend's own code (built only with it).
allow[bench]="platform|runtime|$game|scenes|desktop|bench"; forbid[bench]=''
# The level parser's fuzzer builds the parser's own files.
allow[fuzz]="platform|scenes";                    forbid[fuzz]=''
# Build-time programs (the icon drawer).
allow[tools]="desktop|tools";                     forbid[tools]=''
# Build rules: the guard forced into game code.
allow[cmake]="";                                  forbid[cmake]="$lower"

bad=0
for d in $(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name build -printf '%f\n' | sort); do
  if ! find "$d" -name build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print -quit | grep -q .; then
    continue
  fi
  if [ -z "${allow[$d]+set}" ]; then
    echo "layering: $d/ has C++ sources but no rule in tools/check_layering.sh"
    bad=1
    continue
  fi
  files=$(find "$d" -name build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print)
  # Quoted includes: a folder of the tree it may include, or a file beside the includer.
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    path=$(sed -E 's/^[^:]*:[0-9]+: *# *include *"([^"]*)".*/\1/' <<<"$hit")
    case "$path" in
      */*)
        top=${path%%/*}
        if [ "$top" = ".." ] || ! grep -qxE "${allow[$d]:-^$}" <<<"$top"; then
          echo "$hit"
          bad=1
        fi
        ;;
    esac
  done < <(grep -nE '^\s*#\s*include\s*"' $files /dev/null)
  if [ -n "${forbid[$d]}" ]; then
    if grep -nE "^\s*#\s*include\s*<(${forbid[$d]})" $files /dev/null; then bad=1; fi
  fi
done
if [ $bad -ne 0 ]; then echo "layering: forbidden include above"; exit 1; fi
echo "layering: ok"
