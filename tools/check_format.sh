#!/usr/bin/env bash
# Fails, naming the files, when a C++ file in git differs from what clang-format (.clang-format
# at the root) makes of it. Fix with: clang-format -i FILE...
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp')
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -ne 0 ]; then
  printf 'format: %s\n' "${bad[@]}"
  echo "format: ${#bad[@]} file(s) differ from clang-format"
  exit 1
fi
echo "format: ok (${#files[@]} files)"
