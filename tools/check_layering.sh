#!/usr/bin/env bash
# Game folders may include platform/ and each other, never runtime/ or desktop/.
# platform/ includes the standard library only.
root="${1:-.}"
cd "$root" || exit 2
bad=0
for d in shell levels menus cargo presentation; do
  [ -d "$d" ] || continue
  if grep -rnE '#include *"(runtime|desktop|scenes|app)/' "$d"; then bad=1; fi
  if grep -rnE '#include *<(bt|Bullet|SDL|sqlite3|imgui)' "$d"; then bad=1; fi
done
if grep -rnE '#include *"(runtime|desktop|scenes|app|shell|levels|menus|cargo|presentation)/' platform; then bad=1; fi
if grep -rnE '#include *<(bt|Bullet|SDL|sqlite3|imgui|nlohmann)' platform; then bad=1; fi
if [ $bad -ne 0 ]; then echo "layering: forbidden include above"; exit 1; fi
echo "layering: ok"
