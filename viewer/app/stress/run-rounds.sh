#!/bin/bash
# Runs stress rounds one after another until MINUTES have passed (a round is
# not started when less than its usual time is left) and logs each result:
#   viewer/app/stress/run-rounds.sh win32|win64 MINUTES OUTDIR [stress_round options]
# Rounds use a Wine prefix root and an X display of their own (QOR_WINE_ROOT,
# QOR_XVFB_DISPLAY), so that no other viewer or test of the same prefix meets
# the round's viewer (the viewer is one per prefix).
set -uo pipefail
arch=${1:?usage: run-rounds.sh win32|win64 MINUTES OUTDIR [options]}
minutes=${2:?minutes}
out=${3:?output folder}
shift 3
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
export QOR_WINE_ROOT=${QOR_WINE_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/qor-wine-stress}
export QOR_XVFB_DISPLAY=${QOR_XVFB_DISPLAY:-:94}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A copy, so that a rebuild during the rounds does not touch the running driver.
exe=$out/stress_round.exe
cp "$repo/build/$arch/viewer/app/stress/stress_round.exe" "$exe"

# The prefix's server, services and desktop stay up between rounds, as in the
# test command: under qemu-i386 starting them from cold costs minutes.
"$repo/cmake/wine-run" "$arch" --ensure-prefix
ready=$out/keepalive-ready
rm -f "$ready"
"$repo/cmake/wine-run" "$arch" "$repo/build/$arch/platform/win/smoke/wine_keepalive.exe" $((minutes * 60 + 3600)) \
  "Z:${ready//\//\\}" > >(while IFS= read -r line; do printf '%s %s\n' "$(date +%T)" "$line"; done >"$out/keepalive.log") 2>&1 &
keepalive=$!
trap 'kill $keepalive 2>/dev/null; wait $keepalive 2>/dev/null' EXIT
waited=0
while [[ ! -e $ready ]] && kill -0 $keepalive 2>/dev/null && ((waited < 900)); do
  sleep 1
  waited=$((waited + 1))
done
echo "$(date +%T) $arch prefix session up after $waited s" | tee -a "$out/summary.log"

# When a round reports a stall, the host's view of the viewer: each thread's
# system call (a read of 16 bytes is Wine waiting for a wake-up on a wait
# pipe; the file descriptor says whose) and the process's pipes. Wine's
# debugger cannot always attach to an emulated process; this always works.
watch_round() {
  local dir=$1 p t
  while sleep 1; do
    if grep -qa "STALL: main window" "$dir/stdout.log" 2>/dev/null; then
      for p in $(pgrep -f "wine.*QorFileList\.exe"); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$QOR_WINE_ROOT/$arch" || continue
        {
          date +%T
          echo "process $p: $(tr '\0' ' ' <"/proc/$p/cmdline")"
          for t in /proc/$p/task/*; do
            echo "  thread ${t##*/} [$(cat "$t/comm")] syscall $(cut -d' ' -f1-4 "$t/syscall")"
          done
          ls -l "/proc/$p/fd" | awk '$NF ~ /pipe/ {print "  fd", $(NF-2), $NF}'
        } >>"$dir/stall-host-view.txt" 2>&1
      done
      return
    fi
  done
}

summary=$out/summary.log
deadline=$(($(date +%s) + minutes * 60))
longest=0
n=0
while :; do
  now=$(date +%s)
  if ((now + longest > deadline)); then break; fi
  n=$((n + 1))
  dir=$out/round-$n
  mkdir -p "$dir"
  start=$(date +%s)
  watch_round "$dir" &
  watcher=$!
  "$repo/cmake/wine-run" "$arch" "$exe" --out "Z:${dir//\//\\}" "$@" >"$dir/stdout.log" \
    2> >(while IFS= read -r line; do printf '%s %s\n' "$(date +%T)" "$line"; done >"$dir/stderr.log") </dev/null
  rc=$?
  kill $watcher 2>/dev/null
  wait $watcher 2>/dev/null
  took=$(($(date +%s) - start))
  ((took > longest)) && longest=$took
  crashes=$(grep -c "uncaught target signal" "$dir/stderr.log")
  last=$(grep -a "round result" "$dir/stdout.log" | tail -1 | sed 's/^\[[ 0-9.]*\] //')
  printf '%s %s round %d: exit %d in %d s; emulator crashes %d; %s\n' "$(date +%T)" "$arch" "$n" "$rc" "$took" \
    "$crashes" "${last:-no result line}" | tee -a "$summary"
  if ((crashes > 0)); then
    grep -n "uncaught target signal" "$dir/stderr.log" | sed 's/^/    /' | tee -a "$summary"
  fi
done
echo "$(date +%T) $arch emulator crashes outside the rounds (prefix session): $(grep -c "uncaught target signal" "$out/keepalive.log")" |
  tee -a "$summary"
