#!/bin/bash
# Builds every configuration and runs all its tests. Fails when any fails.
#   scripts/test.sh              all configurations
#   scripts/test.sh host arm     only those named
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh || exit 1

presets=("$@")
((${#presets[@]})) || presets=(host arm win64 win32)
jobs=$(nproc)
failed=()
for p in "${presets[@]}"; do
  echo "=== $p ==="
  if cmake --preset "$p" >/dev/null \
     && cmake --build --preset "$p" -j "$jobs" \
     && ctest --preset "$p" -j "$jobs"; then
    :
  else
    failed+=("$p")
  fi
done
echo
if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed: ${presets[*]}"
