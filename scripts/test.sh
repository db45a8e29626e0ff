#!/bin/bash
# Builds every configuration and runs all its tests. Fails when any fails.
#   scripts/test.sh              all configurations
#   scripts/test.sh host arm     only those named
# "fuzz" is the short fuzzing run: every libFuzzer target for FUZZ_SECONDS
# (default 12) seconds through scripts/fuzz.sh.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh || exit 1

presets=("$@")
((${#presets[@]})) || presets=(host host-asan arm win64 win32 fuzz)
jobs=$(nproc)
failed=()
for p in "${presets[@]}"; do
  echo "=== $p ==="
  if [[ $p == fuzz ]]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-12}" || failed+=("$p")
    continue
  fi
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
