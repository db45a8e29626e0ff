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
# Batches of files, as many at once as there are cores; clang-format names
# each file it would change in its "code should be clang-formatted" errors,
# and any other error fails the check as well.
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P "$(nproc)" "$format" --dry-run --Werror 2>&1)
status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
if ((status != 0 && ${#bad[@]} == 0)); then
  printf 'check-format: clang-format failed:\n%s\n' "$out"
  exit 1
fi
if ((${#bad[@]})); then
  printf 'check-format: not formatted as .clang-format says:\n'
  printf '  %s\n' "${bad[@]}"
  echo "check-format: scripts/check-format.sh --fix reformats them"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
