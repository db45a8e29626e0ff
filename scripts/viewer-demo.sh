#!/bin/bash
# Shows the viewer QorFileList: builds the win64 configuration, starts the
# program under Wine with the stand-in QORLib.dll and its sample card, waits
# for the main window to load the card's lists and saves screenshots of it and
# of its about box (Korean texts) to build/screenshots/.
# With DISPLAY set the viewer stays open on that display; without it the
# viewer runs on a virtual display and is closed after the screenshot.
# QOR_DEMO_BUILD names another build folder than build/win64.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${QOR_DEMO_BUILD:-build/win64}
shots=build/screenshots
wine_run=$here/cmake/wine-run

log() { printf 'viewer-demo: %s\n' "$*"; }

build_log=$build/viewer-demo-build.log
log "building the win64 configuration (output in $build_log)"
mkdir -p "$build"
if ! { cmake --preset win64 -B "$build" && cmake --build "$build" -j 2 --target QorFileList qorlib qor_viewer_probe; } \
    >"$build_log" 2>&1; then
  log "the build failed; the last lines of $build_log:"
  tail -n 15 "$build_log" | sed 's/^/viewer-demo:   /'
  exit 1
fi

keep_open=1
if [[ -z ${DISPLAY:-} ]]; then
  keep_open=0
  # wine-run starts the virtual display with the Wine session; start both
  # now so that the screenshot tools below can reach the display too. The
  # session ends 10 minutes after the demo's last program.
  "$wine_run" win64 start 600
  export DISPLAY=${QOR_XVFB_DISPLAY:-:93}
fi

probe=$here/$build/viewer/browser/qor_viewer_probe.exe
card_folder=$here/platform/win/qorlib/sample-card
# Installed as a user would have it: the program takes QORLib.dll only from
# beside itself (or the system folder), so both go into a folder of their own.
installed=$here/$build/viewer-demo-installed
rm -rf "$installed"
mkdir -p "$installed"
cp "$here/$build/viewer/app/QorFileList.exe" "$here/$build/qorlib/standard/QORLib.dll" "$installed/"
exe=$installed/QorFileList.exe
export QOR_CARD_DIR="Z:${card_folder//\//\\}"

log "starting QorFileList.exe from $installed (card: $card_folder)"
"$wine_run" win64 run "$exe" >"$here/$build/viewer-demo.log" 2>&1 &
viewer_pid=$!

# Prints the first visible window of the viewer whose title matches the
# pattern. Wine names a program's X windows' class after its file, so windows
# that test programs open on this display do not count.
viewer_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^qorfilelist\.exe$' 2>/dev/null || true); do
    # shellcheck disable=SC2053  # the pattern is meant to match
    if [[ $(xdotool getwindowname "$w" 2>/dev/null) == $1 ]]; then
      echo "$w"
      return
    fi
  done
}

window=
for _ in $(seq 240); do
  # Of the viewer's own windows the main window is the one whose title starts
  # with the program's name.
  window=$(viewer_window 'QorFileList*')
  [[ -n $window ]] && break
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    log "the viewer ended before showing its window; see $build/viewer-demo.log"
    exit 1
  fi
  sleep 0.5
done
if [[ -z $window ]]; then
  log "no main window after two minutes"
  kill "$viewer_pid" 2>/dev/null || true
  exit 1
fi

# The card watch reports the card within about a second, the next timer tick
# starts the load; the probe returns once the summary lines show the result.
loaded=1
if ! "$wine_run" win64 run "$probe" 60 >"$here/$build/viewer-demo-lists.txt" 2>&1; then
  loaded=0
  log "the lists did not load; see $build/viewer-demo-lists.txt and $build/viewer-demo.log"
fi
sed 's/^/viewer-demo:   /' "$here/$build/viewer-demo-lists.txt"
sleep 0.5  # let the last paint reach the screen
mkdir -p "$shots"
import -window "$window" "$shots/main-window.png"
log "screenshot: $shots/main-window.png"
if ((loaded)); then
  # The about box's caption, text and button are Korean: the screenshot shows
  # the Wine prefix's fonts at work. The probe opens it; Enter closes it.
  "$wine_run" win64 run "$probe" 10 about >/dev/null 2>&1 || true
  about=
  for _ in $(seq 40); do
    about=$(viewer_window 'QorFileList 정보')
    [[ -n $about ]] && break
    sleep 0.25
  done
  if [[ -n $about ]]; then
    sleep 0.5
    import -window "$about" "$shots/about-box.png"
    log "screenshot: $shots/about-box.png"
    xdotool key --window "$about" Return 2>/dev/null || true
  else
    log "the about box did not open; no screenshot of it"
  fi
fi
# The export folder C:\DizodOda\ lies in the configuration's Wine prefix.
export_folder=$("$wine_run" win64 prefix)/drive_c/DizodOda
log "exports (tick recordings, then AVI Save or JPG Save) land in C:\\DizodOda\\, that is $export_folder/"

if ((keep_open)); then
  log "the viewer stays open on $DISPLAY; close it with its close box, Enter or Esc"
  ((loaded)) || exit 1
  exit 0
fi

# Close it the way a user would: taskkill asks its window to close.
"$wine_run" win64 run taskkill /IM QorFileList.exe >/dev/null 2>&1 || true
for _ in $(seq 40); do
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$viewer_pid" 2>/dev/null; then
  kill "$viewer_pid" 2>/dev/null || true
fi
wait "$viewer_pid" 2>/dev/null || true
log "viewer closed"
((loaded)) || exit 1
