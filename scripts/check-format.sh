#!/bin/bash
# Checks that every C and C++ source under version control is formatted as
# .clang-format says (clang-format 14); lists the files that are not.
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  reformat those files in place
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "check-format: clang-format 14 not found (scripts/setup.sh installs it)"
  exit 1
}
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
if [[ ${1:-} == --fix ]]; then
  "$format" -i "${files[@]}"
  exit
fi
bad=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'check-format: not formatted as .clang-format says:\n'
  printf '  %s\n' "${bad[@]}"
  echo "check-format: scripts/check-format.sh --fix reformats them"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
