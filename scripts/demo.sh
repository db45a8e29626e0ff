#!/bin/bash
# The main job: builds the host configuration, renders the 720-line glyph set
# and stamps a date and a registration plate onto a synthetic 1280x720 frame
# through the watermark library; the result is a PNG to look at. Then it shows
# the viewer QorFileList under Wine with the stand-in recorder library and its
# sample card (scripts/viewer-demo.sh).
#   QOR_DEMO_BUILD_DIR=<folder> picks another build folder (default build/host).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh

build=${QOR_DEMO_BUILD_DIR:-build/host}
cmake --preset host -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
# wm_demo's build renders the glyph pictures into $build/demo-glyphs/.
echo
glyphs=$(cd "$build/demo-glyphs" && pwd)
echo "glyph set: $(ls "$glyphs"/wm_720p_*.bmp | wc -l) pictures in $glyphs/"
"$build/tools/demo/wm_demo" --out "$build/wm_demo.png"

echo
scripts/viewer-demo.sh
