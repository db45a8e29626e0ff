#!/bin/bash
# Builds every configuration and runs all its tests. Fails when any fails.
#   scripts/test.sh              all configurations
#   scripts/test.sh host arm     only those named
# "fuzz" is the short fuzzing run: every libFuzzer target for FUZZ_SECONDS
# (default 12) seconds through scripts/fuzz.sh.
# "format" checks the sources against .clang-format (scripts/check-format.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
started=$SECONDS
scripts/setup.sh || exit 1
times=("setup $((SECONDS - started)) s")

# A Windows configuration's tests share one Wine session: one long-lived
# program keeps its server and services up, so each test program does not
# start them again. Tests start once it says all is up.
#   windows_tests PRESET   runs the preset's tests inside that session
windows_tests() {
  local preset=$1 ready keepalive waited=0 status=0
  ready=$(mktemp -u /tmp/qor-keepalive.XXXXXX)
  cmake/wine-run "$preset" "build/$preset/platform/win/smoke/wine_keepalive.exe" 5400 "Z:${ready//\//\\}" >/dev/null 2>&1 &
  keepalive=$!
  while [[ ! -e $ready ]] && kill -0 "$keepalive" 2>/dev/null && ((waited < 900)); do
    sleep 1
    ((waited++))
  done
  if [[ -e $ready ]]; then
    rm -f "$ready"
    echo "Wine session of $preset up after ${waited} s"
  else
    echo "Wine session of $preset not up after ${waited} s; tests start anyway"
  fi
  ctest --preset "$preset" -j "$jobs" || status=$?
  kill "$keepalive" 2>/dev/null
  cmake/wine-run "$preset" --stop
  wait "$keepalive" 2>/dev/null
  return $status
}

presets=("$@")
((${#presets[@]})) || presets=(format host host-asan arm fuzz win64 win32)
jobs=$(nproc)
failed=()
for p in "${presets[@]}"; do
  echo "=== $p ==="
  started=$SECONDS
  if [[ $p == format ]]; then
    scripts/check-format.sh || failed+=("$p")
  elif [[ $p == fuzz ]]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-12}" || failed+=("$p")
  elif ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
    failed+=("$p")
  else
    built=$((SECONDS - started))
    if [[ $p == win* ]]; then
      windows_tests "$p" || failed+=("$p")
    else
      ctest --preset "$p" -j "$jobs" || failed+=("$p")
    fi
    times+=("$p build $built s, tests $((SECONDS - started - built)) s")
    continue
  fi
  times+=("$p $((SECONDS - started)) s")
done
echo
echo "time per step (${SECONDS} s in all):"
printf '  %s\n' "${times[@]}"
if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed: ${presets[*]}"
