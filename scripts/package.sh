#!/bin/bash
# Builds the shipped forms and packs them, one folder and one zip per
# audience, into build/package/ (or --out DIR):
#   QorFileList-<version>-pc        QorFileList.exe and QorExport.exe (i686),
#                                   stripped, with the plain-text guide
#   libwater_mark-<version>-firmware  libwater_mark.so (Android armeabi-v7a,
#                                   API 21, stripped), its header, glyph sets
#                                   for 480, 720 and 1080 lines, the guide
# <version> is QorFileList's version resource (viewer/res/QorFileList.rc);
# the firmware library has no version of its own and ships under the same.
# Checks, failing the run: both programs carry <version> in their version
# resources, and every function they import is in the reviewed list of what
# Windows 7 SP1 has (scripts/windows-imports.sh); the shipped
# libwater_mark.so shows every fact Android's loader needs
# (scripts/android-loader-facts.sh).
#   scripts/package.sh [--out DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/build/package
while (($#)); do
  case $1 in
    --out) out=$(realpath -m "$2"); shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

for tool in zip cmake i686-w64-mingw32-strip i686-w64-mingw32-objdump arm-linux-gnueabi-strip arm-linux-gnueabi-readelf od; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done

version=$(sed -n 's/^ *FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1.\2.\3.\4/p' \
  "$here/viewer/res/QorFileList.rc")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "package: no FILEVERSION in QorFileList.rc" >&2; exit 1; }

cd "$here"
mkdir -p "$out"
log=$out/build.log
echo "package: building the i686 programs, the Android library and the glyph generator (output in $log)"
{
  cmake --preset win32 && cmake --build build/win32 --target QorFileList QorExport &&
    cmake --preset android && cmake --build build/android --target water_mark &&
    cmake --preset host && cmake --build build/host --target wm_glyphgen
} > "$log" 2>&1 || { tail -20 "$log" >&2; echo "package: the build failed (see $log)" >&2; exit 1; }

# The numbers of the version resource's fixed part (signature FEEF04BD):
# file version and product version, as a.b.c.d each.
check_version() {
  local exe=$1 at words
  at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$exe" | head -1 | cut -d: -f1)
  [[ -n $at ]] || { echo "package: $(basename "$exe") has no version resource" >&2; return 1; }
  read -r -a words < <(od -An -tu2 -j $((at + 8)) -N 16 "$exe")
  local file="${words[1]}.${words[0]}.${words[3]}.${words[2]}"
  local product="${words[5]}.${words[4]}.${words[7]}.${words[6]}"
  if [[ $file != "$version" || $product != "$version" ]]; then
    echo "package: $(basename "$exe") is version $file (product $product), the package $version" >&2
    return 1
  fi
}

pc=$out/QorFileList-$version-pc
fw=$out/libwater_mark-$version-firmware
rm -rf "$pc" "$fw" "$pc.zip" "$fw.zip"
mkdir -p "$pc" "$fw/glyphs"
echo "package: version $version; checking imports and version resources"

for exe in QorFileList QorExport; do
  src=$(find build/win32/viewer -name "$exe.exe" -type f | head -1)
  i686-w64-mingw32-strip -o "$pc/$exe.exe" "$src"
  check_version "$pc/$exe.exe"
done
# Function by function: a DLL or function missing from the list, or newer
# than the oldest Windows supported, is named and stops the package.
if ! scripts/windows-imports.sh "$pc/QorFileList.exe" "$pc/QorExport.exe" | sed 's/^/package:   /'; then
  echo "package: the programs import what the oldest Windows supported may lack" >&2
  exit 1
fi
cp packaging/pc-guide.txt "$pc/README.txt"
# Windows readers get Windows line ends.
sed -i 's/$/\r/' "$pc/README.txt"

arm-linux-gnueabi-strip -o "$fw/libwater_mark.so" build/android/watermark/libwater_mark.so
echo "package: the loader's facts of libwater_mark.so"
if ! scripts/android-loader-facts.sh "$fw/libwater_mark.so" | sed 's/^/package:   /'; then
  echo "package: libwater_mark.so would not load on the recorder" >&2
  exit 1
fi
cp watermark/include/water_mark.h "$fw/"
for height in 480 720 1080; do
  build/host/tools/glyphgen/wm_glyphgen --height "$height" --out "$fw/glyphs/$height" >/dev/null
  n=$(find "$fw/glyphs/$height" -name "wm_${height}p_*.bmp" | wc -l)
  ((n == 83)) || { echo "package: the $height-line set has $n pictures, not 83" >&2; exit 1; }
done
cp packaging/firmware-guide.txt "$fw/README.txt"

(cd "$out" && zip -qr "$(basename "$pc").zip" "$(basename "$pc")" && zip -qr "$(basename "$fw").zip" "$(basename "$fw")")
echo "package: for PC users:"
ls -l "$pc" | tail -n +2 | awk '{print "  " $5 "  " $9}'
echo "package: for firmware engineers:"
ls -l "$fw" | tail -n +2 | awk '{print "  " $5 "  " $9}'
echo "package: $pc.zip"
echo "package: $fw.zip"
