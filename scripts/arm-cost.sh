#!/bin/bash
# What the shipped library (the Android armeabi-v7a build) costs, in guest
# instructions counted by qemu's instruction-count plugin: per run of
# watermark_blending and of watermark_blending_ajust_brightness (23
# synthetic glyphs of 32 x 48, and 23 digits of the 720- and 1080-line glyph
# sets that wm_glyphgen renders), of a plain C loop and of a memcpy per glyph
# row of the same bytes, and per frame of doWaterMarkMultiple; then the row kernels' machine code size. The driver is
# an armel glibc program: the copies are glibc's armel memcpy, the plain loop
# is compiled as the library is.
#
#   scripts/arm-cost.sh            build host and android, then print the table
#   scripts/arm-cost.sh --check --driver WM_COST --library LIB --plugin SO --nm NM --root DIR
#                                  the android configuration's test: fails when a
#                                  run of 32 x 48 glyphs costs more than 0.75 of
#                                  the per-row copy, or the kernels exceed 8 KB
#
# Counts are exact and repeatable: each case runs once with 0 and once with
# RUNS repetitions, and the difference over RUNS is the cost of one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

RUNS=64  # a multiple of 32, the adaptive blend's refresh cadence
KERNEL_LIMIT=8192
# The run's budget against the per-row copy, in hundredths.
COPY_LIMIT=75
check=0 driver= library= plugin= nm= root=
while (($#)); do
  case $1 in
    --check) check=1 ;;
    --driver) driver=$2; shift ;;
    --library) library=$2; shift ;;
    --plugin) plugin=$2; shift ;;
    --nm) nm=$2; shift ;;
    --root) root=$2; shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "arm-cost: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if ((!check)); then
  cd "$here"
  scripts/setup.sh >/dev/null
  echo "arm-cost: building the host glyph generator and the android configuration"
  cmake --preset host >/dev/null
  cmake --build build/host --target wm_glyphgen >/dev/null
  cmake --preset android >/dev/null
  cmake --build build/android --target water_mark wm_cost >/dev/null
  driver=build/android/tools/bench/wm_cost
  library=build/android/watermark/libwater_mark.so
  plugin=${QOR_QEMU_INSN_PLUGIN:-/var/cache/qor-src/qemu-plugins/libinsn.so}
  nm=arm-linux-gnueabi-nm
  # qemu's root, made by the configuration: the armel C library as /lib;
  # the glyph sets go where the recorder keeps them.
  root=build/android/qemu-root
  for height in 720 1080; do
    if [[ ! -f $root/system/watermark/wm_${height}p_82.bmp ]]; then
      build/host/tools/glyphgen/wm_glyphgen --height "$height" --out "$root/system/watermark" >/dev/null
    fi
  done
fi
for f in "$driver" "$library" "$root/lib/ld-linux.so.3"; do
  [[ -f $f ]] || { echo "arm-cost: $f not found" >&2; exit 2; }
done
if [[ ! -f $plugin ]]; then
  echo "arm-cost: qemu's instruction-count plugin not found at $plugin; run scripts/setup.sh" >&2
  exit 2
fi

# count CASE RUNS: guest instructions of one whole process.
count() {
  local out
  out=$(qemu-arm -L "$root" -plugin "$plugin,inline=on" -d plugin \
        "$driver" "$1" "$2" 2>&1 >/dev/null) || { echo "arm-cost: wm_cost $1 $2 failed: $out" >&2; return 1; }
  sed -n 's/^insns: //p' <<<"$out"
}
# per_run CASE: instructions of one run.
per_run() {
  local none all
  none=$(count "$1" 0) && all=$(count "$1" "$RUNS") || return 1
  echo $(((all - none) / RUNS))
}
geometry() {
  qemu-arm -L "$root" "$driver" "$1" 0
}
# The kernels (the C reference and those of the instruction set) and the
# walk that places glyphs and calls them, as
# "name bytes" lines.
kernel_sizes() {
  local address size type name
  "$nm" --size-sort -S "$library" | while read -r address size type name; do
    [[ $name =~ ^(wm_blend_rows|draw_glyphs) ]] && echo "$name $((16#$size))"
  done
}
kernel_bytes() {
  local name size total=0
  while read -r name size; do total=$((total + size)); done < <(kernel_sizes)
  echo "$total"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

if ((check)); then
  blend=$(per_run blend:32x48)
  copy=$(per_run memcpy:32x48)
  bytes=$(kernel_bytes)
  echo "watermark_blending, 23 glyphs of 32x48: $blend instructions per run;" \
       "memcpy per glyph row $copy ($(ratio "$blend" "$copy")x); kernels $bytes bytes"
  status=0
  if ((blend * 100 > copy * COPY_LIMIT)); then
    echo "FAIL: the run costs more than 0.$COPY_LIMIT of a per-row copy of its bytes" >&2
    status=1
  fi
  if ((bytes == 0 || bytes > KERNEL_LIMIT)); then
    echo "FAIL: kernel machine code is $bytes bytes (limit $KERNEL_LIMIT)" >&2
    status=1
  fi
  exit $status
fi

echo
echo "Guest instructions per run on 32-bit ARM (qemu-arm, $(basename "$library"))"
for g in 32x48 720 1080; do
  echo
  echo "  $(geometry blend:$g)"
  blend=$(per_run blend:$g)
  adjust=$(per_run adjust:$g)
  plain=$(per_run plain:$g)
  copy=$(per_run memcpy:$g)
  plane=$(per_run memcpy-plane:$g)
  printf '    %-36s %9d  %5sx memcpy  %5sx plain loop\n' \
    watermark_blending "$blend" "$(ratio "$blend" "$copy")" "$(ratio "$blend" "$plain")" \
    watermark_blending_ajust_brightness "$adjust" "$(ratio "$adjust" "$copy")" "$(ratio "$adjust" "$plain")"
  printf '    %-36s %9d\n' "plain C loop (-O2)" "$plain" "memcpy per glyph row" "$copy" \
    "memcpy per row of the whole run" "$plane"
done
echo
echo "  $(geometry frame:1080)"
printf '    %-36s %9d per frame\n' doWaterMarkMultiple "$(per_run frame:1080)"
echo
echo "The kernels' and the walk's machine code (nm --size-sort):"
while read -r name size; do printf '    %-36s %6d bytes\n' "$name" "$size"; done < <(kernel_sizes)
printf '    %-36s %6d bytes (limit %d)\n' total "$(kernel_bytes)" "$KERNEL_LIMIT"
