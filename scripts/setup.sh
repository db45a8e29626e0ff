#!/bin/bash
# Prepares a Debian 12 machine for the build configurations: packages, the
# Korean locale, qemu-i386 for 32-bit Wine, sources that Debian ships no build
# of for our targets, Debian's armel Android log library for the Android
# build's tests and qemu's instruction-count plugin. The Wine prefixes are
# made when their sessions first start (cmake/wine-run).
#   scripts/setup.sh          everything, for every configuration (scripts/test.sh)
#   scripts/setup.sh --demo   only what scripts/demo.sh runs: the host build and
#                             the win64 viewer under wine64 (no 32-bit Wine, no ARM)
# Idempotent; takes a few seconds when everything is already there. The
# package manager's output goes to build/setup.log, one line per step to the
# screen.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# What scripts/demo.sh builds and runs: the host build and the win64 viewer.
DEMO_PACKAGES=(
  cmake ninja-build g++
  googletest libbenchmark-dev libyuv-dev libpng-dev libfreetype-dev fonts-wqy-zenhei
  android-liblog-dev g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb x11-utils xdotool imagemagick locales fonts-liberation fonts-nanum
)
# Everything the test command's configurations need: the demo's packages and
# clang (fuzzing, format check); the Android build: clang and lld for the
# library, the armel cross compiler for its C headers, libgcc and the test
# programs, qemu to run them; the i686 viewer with 32-bit Wine, and what the
# ARM cost count and the packages are built with.
PACKAGES=(
  "${DEMO_PACKAGES[@]}"
  clang libclang-rt-14-dev clang-format-14 fonts-dejavu-core
  lld g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user libglib2.0-dev
  g++-mingw-w64-i686-posix wine32:i386 xz-utils zip
)

mode=all
case ${1:-} in
  "" | --all) ;;
  --demo) mode=demo ;;
  --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "setup: unknown option $1 (scripts/setup.sh --help lists them)" >&2; exit 2 ;;
esac

step_tag=setup
step_log=${QOR_SETUP_LOG:-$here/build/setup.log}
mkdir -p "$(dirname "$step_log")"
. "$here/scripts/steps.sh"

if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi

missing_packages() {
  # A name can stand for one package per architecture: one installed is enough.
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx 'install ok installed' || printf '%s\n' "$p"
  done
}

# grep reads the whole list rather than quitting at the first match (-q):
# under pipefail the writer's broken pipe would fail the test.
has_architecture() { dpkg --print-foreign-architectures | grep -x "$1" >/dev/null; }

add_i386() {
  if ! has_architecture i386; then
    step "adding the i386 architecture (32-bit Wine)" $SUDO dpkg --add-architecture i386
    step "updating the package lists" $SUDO apt-get update
  fi
}

# The Android build's test programs load Debian's armel build of the Android
# log library, which apt fetches only with the armel architecture known.
add_armel() {
  if ! has_architecture armel; then
    step "adding the armel architecture (the Android build's test libraries)" $SUDO dpkg --add-architecture armel
    step "updating the package lists" $SUDO apt-get update
  fi
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if ((${#missing[@]})); then
    step "updating the package lists" $SUDO apt-get update
    step "installing ${#missing[@]} packages: ${missing[*]}" \
      $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# Wine shows Korean texts in code page 949 only under a Korean locale.
korean_locale() {
  if ! locale -a 2>/dev/null | grep -i '^ko_KR\.utf-\?8$' >/dev/null; then
    $SUDO sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    step "generating the ko_KR.UTF-8 locale" $SUDO locale-gen
  fi
}

# The kernel here runs no 32-bit x86 code; qemu-i386 runs 32-bit Wine for it.
register_qemu_i386() {
  local binfmt=/proc/sys/fs/binfmt_misc
  if [[ ! -e $binfmt/register ]]; then
    step "mounting binfmt_misc" $SUDO mount -t binfmt_misc binfmt_misc $binfmt
  fi
  if [[ ! -e $binfmt/qemu-i386 ]]; then
    say "registering qemu-i386 with binfmt_misc"
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:F" | $SUDO tee $binfmt/register >/dev/null
  fi
}

SRC_CACHE=${QOR_SRC_CACHE:-/var/cache/qor-src}

# Source packages (apt-get source) need the deb-src lines.
enable_sources() {
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/qor-src.list >/dev/null
    fi
    step "updating the package lists (with sources)" $SUDO apt-get update
  fi
}

# Google Benchmark for the mingw and ARM configurations is compiled from
# Debian's source package (Debian ships only a Linux build of it).
benchmark_sources() {
  [[ -f $SRC_CACHE/benchmark/CMakeLists.txt ]] && return
  enable_sources
  local tmp
  tmp=$(mktemp -d)
  step "fetching Debian's Google Benchmark sources" bash -c "cd '$tmp' && apt-get source --download-only benchmark"
  $SUDO mkdir -p "$SRC_CACHE/benchmark"
  $SUDO tar -xzf "$tmp"/benchmark_*.orig.tar.gz -C "$SRC_CACHE/benchmark" --strip-components=1
  rm -rf "$tmp"
}

# Debian's armel android-liblog, unpacked rather than installed: installing
# it would take armel's libc6, which must match the host's version exactly,
# and the security archive here carries no armel build. The armel C library
# it runs on comes with the cross compiler's packages.
armel_liblog() {
  local lib=$SRC_CACHE/armel/usr/lib/arm-linux-gnueabi/android/liblog.so.0
  [[ -f $lib ]] && return
  local tmp
  tmp=$(mktemp -d)
  step "fetching Debian's armel Android log library" bash -c "cd '$tmp' && apt-get download android-liblog:armel"
  $SUDO mkdir -p "$SRC_CACHE/armel"
  $SUDO dpkg-deb -x "$tmp"/android-liblog_*_armel.deb "$SRC_CACHE/armel"
  rm -rf "$tmp"
}

# qemu's instruction-count plugin, for counting what the ARM build's kernels
# cost (scripts/arm-cost.sh): the example in Debian's qemu sources, built
# against the plugin header of the installed qemu-user's version.
qemu_insn_plugin() {
  local plugin=$SRC_CACHE/qemu-plugins/libinsn.so
  [[ -f $plugin ]] && return
  enable_sources
  local tmp version
  tmp=$(mktemp -d)
  version=$(dpkg-query -W -f='${source:Version}' qemu-user)
  step "fetching Debian's qemu sources (version $version)" bash -c \
    "cd '$tmp' && { apt-get source --download-only 'qemu=$version' || apt-get source --download-only qemu; }"
  tar -xJf "$tmp"/qemu_*.orig.tar.xz -C "$tmp" --wildcards \
    '*/tests/plugin/insn.c' '*/include/qemu/qemu-plugin.h'
  local src
  src=$(echo "$tmp"/qemu-*/)
  step "building qemu's instruction-count plugin" bash -c \
    "gcc -O2 -shared -fPIC -I'$src/include/qemu' \$(pkg-config --cflags glib-2.0) '$src/tests/plugin/insn.c' -o '$tmp/libinsn.so' \$(pkg-config --libs glib-2.0)"
  $SUDO mkdir -p "$SRC_CACHE/qemu-plugins"
  $SUDO mv "$tmp/libinsn.so" "$plugin"
  rm -rf "$tmp"
}

if [[ $mode == demo ]]; then
  install_packages "${DEMO_PACKAGES[@]}"
  korean_locale
  benchmark_sources
else
  add_i386
  add_armel
  install_packages "${PACKAGES[@]}"
  korean_locale
  register_qemu_i386
  benchmark_sources
  armel_liblog
  qemu_insn_plugin
fi
say "ready ($mode); package manager output in $step_log"
