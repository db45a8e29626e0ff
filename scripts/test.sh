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
# started once, in the background, and ended after its last test. The start
# leaves its exit status and the time it ended in a file, since the tests
# that wait for it run in another background job.
# A configuration not built yet gets its keep-alive program (which holds
# the session's desktop) once its tests' turn has come.
declare -A session_log session_asked
start_session() {
  local keepalive=build/$1/platform/win/smoke/wine_keepalive.exe
  session_log[$1]=$(mktemp /tmp/qor-session-$1.XXXXXX)
  session_asked[$1]=$(date +%s)
  [[ -f $keepalive ]] || keepalive=
  {
    cmake/wine-run "$1" start ${keepalive:+--keep-alive "$keepalive"}
    echo "$? $(date +%s)" >"${session_log[$1]}.done"
  } >"${session_log[$1]}" 2>&1 &
}
# Waits for the session (for win32, also the prefix: at most 40 minutes),
# says how long it took to start, runs the preset's tests, as many at once
# as the configuration has Wine slots and one more for the tests that need
# none, and ends the session.
windows_tests() {
  local preset=$1 turn status=0 slots waited=0 rc up
  [[ -n ${session_log[$preset]:-} ]] || start_session "$preset"
  turn=$(date +%s)
  while [[ ! -e ${session_log[$preset]}.done ]] && ((waited < 2700)); do
    sleep 1
    ((waited++))
  done
  cat "${session_log[$preset]}"
  read -r rc up <"${session_log[$preset]}.done" || rc=timeout
  rm -f "${session_log[$preset]}" "${session_log[$preset]}.done"
  if [[ $rc != 0 ]]; then
    echo "Wine session of $preset did not start ($rc)"
    cmake/wine-run "$preset" end
    return 1
  fi
  echo "Wine session of $preset up $((up - session_asked[$preset])) s after it was asked for, $((up > turn ? up - turn : 0)) s after its tests' turn"
  if ! cmake/wine-run "$preset" start --keep-alive "build/$preset/platform/win/smoke/wine_keepalive.exe"; then
    echo "Wine session of $preset: its keep-alive program did not start"
    cmake/wine-run "$preset" end
    return 1
  fi
  slots=$(grep -o '"id"' "build/$preset/wine-slots.json" | wc -l)
  ctest --preset "$preset" -j "$((slots + 1))" || status=$?
  cmake/wine-run "$preset" end
  return $status
}

presets=("$@")
((${#presets[@]})) || presets=(format host host-asan android fuzz win64 win32)
jobs=$(nproc)
failed=()
# Under qemu-i386 the win32 prefix takes 20 to 30 minutes to make and its
# Wine session minutes to start: win32 is built first, and both Windows
# configurations' sessions start in the background while the other
# configurations run.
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
  if [[ $p == win64 ]]; then start_session win64; fi
done

# The Windows configurations' tests run at the end, both at once: the
# win64 tests mostly wait on the programs' timers, the win32 ones keep a
# core busy with the emulator. Each one's output is shown when it ends.
declare -A windows_pid windows_log windows_started
for p in "${presets[@]}"; do
  echo "=== $p ==="
  started=$SECONDS
  if [[ ${built[$p]:-} == failed ]]; then
    failed+=("$p")
    times+=("$p build failed")
    continue
  elif [[ $p == win* ]]; then
    if [[ -z ${built[$p]:-} ]]; then
      if ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
        failed+=("$p")
        times+=("$p build failed")
        continue
      fi
      built[$p]=$((SECONDS - started))
    fi
    echo "$p built; its tests run after the other configurations"
    continue
  elif [[ $p == format ]]; then
    scripts/check-format.sh || failed+=("$p")
  elif [[ $p == fuzz ]]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-12}" || failed+=("$p")
  elif ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
    failed+=("$p")
  else
    build_s=$((SECONDS - started))
    ctest --preset "$p" -j "$jobs" || failed+=("$p")
    times+=("$p build $build_s s, tests $((SECONDS - started - build_s)) s")
    continue
  fi
  times+=("$p $((SECONDS - started)) s")
done
for p in "${presets[@]}"; do
  [[ $p == win* && ${built[$p]:-failed} != failed ]] || continue
  echo "=== $p tests (in the background) ==="
  windows_log[$p]=$(mktemp /tmp/qor-tests-$p.XXXXXX)
  windows_started[$p]=$SECONDS
  windows_tests "$p" >"${windows_log[$p]}" 2>&1 &
  windows_pid[$p]=$!
done
for p in "${presets[@]}"; do
  [[ -n ${windows_pid[$p]:-} ]] || continue
  status=0
  wait "${windows_pid[$p]}" || status=$?
  echo "=== $p tests ==="
  cat "${windows_log[$p]}"
  rm -f "${windows_log[$p]}"
  ((status == 0)) || failed+=("$p")
  times+=("$p build ${built[$p]} s, tests $((SECONDS - windows_started[$p])) s (ended $SECONDS s into the run)")
done
echo
echo "time per step (${SECONDS} s in all):"
printf '  %s\n' "${times[@]}"
if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed: ${presets[*]}"
