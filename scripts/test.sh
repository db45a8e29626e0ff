#!/bin/bash
# Builds every configuration and runs all its tests. Fails when any fails.
#   scripts/test.sh              all configurations
#   scripts/test.sh host android only those named
# "fuzz" is the short fuzzing run: every libFuzzer target for FUZZ_SECONDS
# (default 12) seconds through scripts/fuzz.sh.
# "format" checks the sources against .clang-format (scripts/check-format.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
started=$SECONDS
scripts/setup.sh || exit 1
times=("setup $((SECONDS - started)) s")

# A Windows configuration's tests run in its Wine session (cmake/wine-run):
# started once, ended after its last test. Its start is timed from the
# moment it was asked for, and said together with how long the tests then
# still waited for it.
declare -A session session_log session_asked
start_session() {
  session_log[$1]=$(mktemp /tmp/qor-session-$1.XXXXXX)
  session_asked[$1]=$SECONDS
  cmake/wine-run "$1" start >"${session_log[$1]}" 2>&1 &
  session[$1]=$!
}
# Waits for the session (for win32, also the prefix: at most 40 minutes),
# runs the preset's tests, as many at once as the configuration has Wine
# slots and one more for the tests that need none, and ends the session.
windows_tests() {
  local preset=$1 turn=$SECONDS status=0 slots
  [[ -n ${session[$preset]:-} ]] || start_session "$preset"
  if ! wait "${session[$preset]}"; then
    cat "${session_log[$preset]}"
    echo "Wine session of $preset did not start"
    cmake/wine-run "$preset" end
    return 1
  fi
  cat "${session_log[$preset]}"
  rm -f "${session_log[$preset]}"
  echo "Wine session of $preset up $((SECONDS - session_asked[$preset])) s after it was asked for, $((SECONDS - turn)) s after its tests' turn"
  slots=$(grep -o '"id"' "build/$preset/wine-slots.json" | wc -l)
  ctest --preset "$preset" -j "$((slots + 1))" || status=$?
  cmake/wine-run "$preset" end
  return $status
}

presets=("$@")
((${#presets[@]})) || presets=(format host host-asan android fuzz win64 win32)
jobs=$(nproc)
failed=()
# Under qemu-i386 the win32 prefix takes 20 to 30 minutes to make
# and its Wine session minutes to start: win32 is built first and its
# session started in the background, while the other configurations run.
declare -A built
for p in "${presets[@]}"; do
  if [[ $p == win32 ]]; then
    echo "=== win32 (built first; its Wine session starts in the background) ==="
    started=$SECONDS
    if cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs"; then
      built[win32]=$((SECONDS - started))
      start_session win32
    else
      built[win32]=failed
    fi
  fi
done

for p in "${presets[@]}"; do
  echo "=== $p ==="
  started=$SECONDS
  if [[ ${built[$p]:-} == failed ]]; then
    failed+=("$p")
    times+=("$p build failed")
  elif [[ -n ${built[$p]:-} ]]; then
    windows_tests "$p" || failed+=("$p")
    times+=("$p build ${built[$p]} s, tests $((SECONDS - started)) s")
    continue
  elif [[ $p == format ]]; then
    scripts/check-format.sh || failed+=("$p")
  elif [[ $p == fuzz ]]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-12}" || failed+=("$p")
  elif ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
    failed+=("$p")
  else
    build_s=$((SECONDS - started))
    if [[ $p == win* ]]; then
      windows_tests "$p" || failed+=("$p")
    else
      ctest --preset "$p" -j "$jobs" || failed+=("$p")
    fi
    times+=("$p build $build_s s, tests $((SECONDS - started - build_s)) s")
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
