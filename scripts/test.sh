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
scripts/setup.sh || exit 1

# A Windows configuration's tests share one Wine prefix: one long-lived
# program keeps its server and services up, so each test program does not
# start them again (minutes each under qemu-i386).
# Tests start once it says all is up (minutes under qemu-i386 from cold).
start_keepalive() {
  local ready
  ready=$(mktemp -u /tmp/qor-keepalive.XXXXXX)
  cmake/wine-run "$1" "build/$1/platform/win/smoke/wine_keepalive.exe" 5400 "Z:${ready//\//\\}" >/dev/null 2>&1 &
  keepalive=$!
  local waited=0
  while [[ ! -e $ready ]] && kill -0 "$keepalive" 2>/dev/null && ((waited < 900)); do
    sleep 1
    ((waited++))
  done
  if [[ -e $ready ]]; then
    rm -f "$ready"
    echo "Wine prefix $1 up after ${waited} s"
  else
    echo "Wine prefix $1 not up after ${waited} s; tests start anyway"
  fi
}
stop_keepalive() {
  if [[ -n $keepalive ]]; then
    kill "$keepalive" 2>/dev/null
    WINEPREFIX=${QOR_WINE_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/qor-wine}/$p /usr/lib/wine/wineserver64 -k 2>/dev/null
    wait "$keepalive" 2>/dev/null
    keepalive=
  fi
}

presets=("$@")
((${#presets[@]})) || presets=(format host host-asan arm fuzz win64 win32)
jobs=$(nproc)
failed=()
for p in "${presets[@]}"; do
  echo "=== $p ==="
  if [[ $p == format ]]; then
    scripts/check-format.sh || failed+=("$p")
    continue
  fi
  if [[ $p == fuzz ]]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-12}" || failed+=("$p")
    continue
  fi
  keepalive=
  if cmake --preset "$p" >/dev/null \
     && cmake --build --preset "$p" -j "$jobs" \
     && { [[ $p != win* ]] || start_keepalive "$p"; } \
     && ctest --preset "$p" -j "$jobs"; then
    :
  else
    failed+=("$p")
  fi
  stop_keepalive
done
echo
if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed: ${presets[*]}"
