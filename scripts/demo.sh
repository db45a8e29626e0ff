#!/bin/bash
# The main job: builds the watermark tools on the host, renders the 720-line
# glyph set and checks it (with a contact sheet of all pictures), makes a
# short synthetic 1280x720 clip and stamps it through the watermark library
# with a clock that ticks across frames, then shows the viewer QorFileList
# under Wine with the stand-in recorder library and its sample card
# (scripts/viewer-demo.sh). It prepares only what it runs (scripts/setup.sh
# --demo); build output goes to a log, one line per step to the screen.
#   QOR_DEMO_BUILD_DIR=<folder>  another build folder (default build/host)
#   QOR_DEMO_SKIP_VIEWER=1       only the watermark part
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${QOR_DEMO_BUILD_DIR:-build/host}
out=build/demo
mkdir -p "$out"
step_tag=demo
step_log=build/demo.log
. scripts/steps.sh

scripts/setup.sh --demo

step "configuring the host build in $build" cmake --preset host -B "$build"
# Building wm_demo renders the 720-line glyph set into $build/demo-glyphs/.
step "building the watermark tools and the 720-line glyph set" \
  cmake --build "$build" -j "$(nproc)" --target wm_glyphgen wm_glyphcheck wm_stamp wm_demo
tools=$build/tools
glyphs=$build/demo-glyphs

say "checking the glyph set with wm_glyphcheck:"
"$tools/glyphcheck/wm_glyphcheck" --glyphs "$glyphs" --height 720 --sheet "$out/glyphs-720p.png" \
  2>>"$step_log" | sed 's/^/demo:   /'

step "making a 30-frame 1280x720 NV12 clip with wm_demo" "$tools/demo/wm_demo" --clip "$out/clip.nv12" --frames 30
# At 10 frames a second the clock passes midnight on New Year's Eve at frame 10.
say "stamping it with wm_stamp, a clock from 2026/12/31 23:59:59 at 10 frames a second:"
"$tools/stamp/wm_stamp" --in "$out/clip.nv12" --size 1280x720 --glyphs "$glyphs" \
  --config "32,32,1,32,80,$(printf '\xe4\xba\xac')A12345" --clock "2026/12/31 23:59:59" --fps 10 \
  --out "$out/stamped.nv12" --png-every 10 --png-prefix "$out/stamped" 2>>"$step_log" | sed 's/^/demo:   /'

shot="(not run)"
if [[ ${QOR_DEMO_SKIP_VIEWER:-0} != 1 ]]; then
  echo
  if scripts/viewer-demo.sh; then
    shot=build/screenshots/main-window.png
  else
    shot="(the viewer demo failed; see its lines above)"
  fi
fi

echo
say "results:"
say "  glyph set (83 pictures):       $glyphs/"
say "  its contact sheet:             $out/glyphs-720p.png"
say "  synthetic clip, stamped clip:  $out/clip.nv12, $out/stamped.nv12 (1280x720 NV12)"
say "  stamped frames 0, 10, 20:      $out/stamped-0000.png $out/stamped-0010.png $out/stamped-0020.png"
say "  viewer screenshot:             $shot"
say "  logs:                          build/setup.log, $step_log"
