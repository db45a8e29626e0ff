#!/bin/bash
# Prepares a Debian 12 machine for every build configuration: packages, the
# Korean locale, qemu-i386 for 32-bit Wine, and the two Wine prefixes.
# Idempotent; takes a few seconds when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libbenchmark-dev libyuv-dev libpng-dev libfreetype-dev fonts-wqy-zenhei
  g++-arm-linux-gnueabihf qemu-user binutils-arm-linux-gnueabihf
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64 wine32:i386 xvfb x11-utils xdotool imagemagick locales
  android-liblog-dev android-liblog-dev:armhf libyuv-dev:armhf libglib2.0-dev xz-utils
)

log() { printf 'setup: %s\n' "$*"; }

missing_packages() {
  local status
  for p in "${PACKAGES[@]}"; do
    # One line per installed architecture (libraries may be there for two).
    status=$(dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | sort -u || true)
    [[ $status == "install ok installed" ]] || printf '%s\n' "$p"
  done
}

if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture (32-bit Wine)"
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
fi

# The ARM build links Debian's armhf builds of the Android log library and
# libyuv through multiarch.
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  log "adding the armhf architecture (ARM libraries)"
  $SUDO dpkg --add-architecture armhf
  $SUDO apt-get update -qq
fi

mapfile -t missing < <(missing_packages)
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine shows Korean texts in code page 949 only under a Korean locale.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  log "generating the ko_KR.UTF-8 locale"
  $SUDO sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

# The kernel here runs no 32-bit x86 code; qemu-i386 runs 32-bit Wine for it.
BINFMT=/proc/sys/fs/binfmt_misc
if [[ ! -e $BINFMT/register ]]; then
  log "mounting binfmt_misc"
  $SUDO mount -t binfmt_misc binfmt_misc $BINFMT
fi
if [[ ! -e $BINFMT/qemu-i386 ]]; then
  log "registering qemu-i386 with binfmt_misc"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:F" | $SUDO tee $BINFMT/register >/dev/null
fi

# Google Benchmark for the mingw configurations is compiled from Debian's
# source package (Debian ships only a Linux build of it).
SRC_CACHE=${QOR_SRC_CACHE:-/var/cache/qor-src}
enable_sources() {
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/qor-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
}
if [[ ! -f $SRC_CACHE/benchmark/CMakeLists.txt ]]; then
  log "fetching Debian's Google Benchmark sources"
  enable_sources
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source --download-only benchmark >/dev/null 2>&1)
  $SUDO mkdir -p "$SRC_CACHE/benchmark"
  $SUDO tar -xzf "$tmp"/benchmark_*.orig.tar.gz -C "$SRC_CACHE/benchmark" --strip-components=1
  rm -rf "$tmp"
fi

# qemu's instruction-count plugin, for counting what the ARM build's kernels
# cost: built from the example in Debian's qemu sources against the plugin
# header of the same version as the installed qemu-user.
PLUGIN=$SRC_CACHE/qemu-plugins/libinsn.so
if [[ ! -f $PLUGIN ]]; then
  log "building qemu's instruction-count plugin from Debian's qemu sources"
  enable_sources
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source --download-only "qemu=$(dpkg-query -W -f='${source:Version}' qemu-user)" >/dev/null 2>&1 ||
     apt-get source --download-only qemu >/dev/null 2>&1)
  tar -xJf "$tmp"/qemu_*.orig.tar.xz -C "$tmp" --wildcards \
    '*/tests/plugin/insn.c' '*/include/qemu/qemu-plugin.h'
  src=$(echo "$tmp"/qemu-*/)
  $SUDO mkdir -p "$SRC_CACHE/qemu-plugins"
  gcc -O2 -shared -fPIC -I"$src/include/qemu" $(pkg-config --cflags glib-2.0) \
    "$src/tests/plugin/insn.c" -o "$tmp/libinsn.so" $(pkg-config --libs glib-2.0)
  $SUDO mv "$tmp/libinsn.so" "$PLUGIN"
  rm -rf "$tmp"
fi

# One Wine prefix per Windows configuration, made once per machine and reused.
here=$(cd "$(dirname "$0")/.." && pwd)
for arch in win64 win32; do
  "$here/cmake/wine-run" "$arch" --ensure-prefix
done
log "ready"
