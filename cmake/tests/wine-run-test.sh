#!/bin/bash
# cmake/wine-run's verbs where they can fail, in a Wine root of the test's
# own (the configuration's sessions are not touched):
#   wine-run-test.sh win64|win32 KEEP-ALIVE-PROGRAM
# A prefix whose making was cut off is made anew by "start"; a second
# "start" finds the session up and leaves it as it is; "run" passes a
# program's exit status on and refuses a program that is not there; a
# ctest slot gets a copy of the prefix with its own session; settings that
# changed are imported again; "end" ends every session of the root.
set -uo pipefail
arch=${1:?usage: wine-run-test.sh win64|win32 KEEP-ALIVE-PROGRAM}
keepalive=${2:?usage: wine-run-test.sh win64|win32 KEEP-ALIVE-PROGRAM}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_run=$here/wine-run
root=$(mktemp -d /tmp/wine-run-test.XXXXXX)
export QOR_WINE_ROOT=$root QOR_XVFB_DISPLAY=:89
unset DISPLAY CTEST_RESOURCE_GROUP_0_WINE
trap '"$wine_run" "$arch" end; rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
desktops() {
  local pid
  for pid in $(pgrep -f '^C:.*explorer.exe /desktop' || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -q "^WINEPREFIX=$1\$" && echo "$pid"
  done
}
servers() {
  local pid
  for pid in $(pgrep -f '^[^ ]*wineserver' || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -q "^WINEPREFIX=$root/" && echo "$pid"
  done
}

# A prefix cut off while it was made: a folder with part of Wine's files
# and none of the marks of a made prefix.
prefix=$root/$arch
mkdir -p "$prefix/drive_c/windows"
echo "WINE REGISTRY Version 2" >"$prefix/system.reg"
out=$("$wine_run" "$arch" start --keep-alive "$keepalive" 2>&1) || fail "start on a half-made prefix failed: $out"
grep -q "making the $arch Wine prefix" <<<"$out" || fail "start did not make the half-made prefix anew: $out"
[[ -f $prefix/.qor-ready && -d $prefix/drive_c/windows/system32 ]] || fail "the prefix is not made: $(ls -A "$prefix")"
grep -q 'Gulim' "$prefix/user.reg" || fail "the settings are not in the saved registry"
first=$(servers)
[[ $(wc -w <<<"$first") == 1 ]] || fail "not one server after start: $first"

# The session is up: a second start changes nothing.
out=$("$wine_run" "$arch" start --keep-alive "$keepalive" 2>&1) || fail "a second start failed: $out"
[[ -z $out ]] || fail "a second start said: $out"
[[ $(servers) == "$first" ]] || fail "a second start changed the server: $first, then $(servers)"

# The desktop process that the keep-alive program began outlives the
# programs: each of them would otherwise start one (a minute under
# qemu-i386).
desktop=$(desktops "$prefix")
[[ $(wc -w <<<"$desktop") == 1 ]] || fail "not one desktop process after start: $desktop"

# Exit statuses pass through; a program that is not there is refused.
out=$("$wine_run" "$arch" run cmd.exe /c "echo up& exit 7" 2>&1)
status=$?
[[ $status == 7 && $out == *up* ]] || fail "cmd /c exit 7 gave status $status: $out"
out=$("$wine_run" "$arch" run "$root/absent.exe" 2>&1)
status=$?
[[ $status == 127 && $out == *"no program $root/absent.exe"* ]] || fail "an absent program gave status $status: $out"
out=$("$wine_run" "$arch" start --keep-alive "$root/absent.exe" 2>&1)
status=$?
[[ $status == 127 && $out == *"no keep-alive program $root/absent.exe"* ]] || fail "an absent keep-alive program gave status $status: $out"
out=$("$wine_run" "$arch" run absent-program.exe 2>&1)
status=$?
((status != 0)) || fail "a Windows program name that is not there gave status 0: $out"
[[ $(servers) == "$first" ]] || fail "a failed program ended the session"
# A desktop left without other users ends a second later.
sleep 2
[[ $(desktops "$prefix") == "$desktop" ]] || fail "the desktop process did not outlive the programs: $desktop, then $(desktops "$prefix")"

# Settings that changed since the prefix was made are imported again.
echo '; older settings' >>"$prefix/.qor-settings.reg"
out=$("$wine_run" "$arch" start 2>&1) || fail "start with changed settings failed: $out"
grep -q "importing the registry settings" <<<"$out" || fail "changed settings were not imported: $out"
cmp -s "$prefix/.qor-settings.reg" <(grep -v '^; older settings' "$prefix/.qor-settings.reg") ||
  fail "the prefix's settings copy still holds the older line"

# A ctest slot: a copy of the prefix, Wine's program files shared, the
# registry its own, in a session of its own.
slot_prefix=$(CTEST_RESOURCE_GROUP_0_WINE=id:2,slots:1 "$wine_run" "$arch" prefix 2>&1) || fail "slot 2's prefix: $slot_prefix"
[[ $slot_prefix == "$root/$arch-slot2" ]] || fail "slot 2's prefix is $slot_prefix"
dll=$(find "$slot_prefix/drive_c/windows/system32" -maxdepth 1 -iname 'kernel32.dll' | head -1)
[[ -n $dll && $(stat -c %i "$dll") == $(stat -c %i "$prefix/drive_c/windows/system32/$(basename "$dll")") ]] ||
  fail "the slot's kernel32.dll is not the prefix's file"
[[ $(stat -c %i "$slot_prefix/user.reg") != $(stat -c %i "$prefix/user.reg") ]] || fail "the slot shares user.reg"
out=$(CTEST_RESOURCE_GROUP_0_WINE=id:2,slots:1 "$wine_run" "$arch" run cmd.exe /c "echo slot" 2>&1) ||
  fail "a program in slot 2 failed: $out"
[[ $(servers | wc -l) == 2 ]] || fail "not two servers with the slot's: $(servers)"

"$wine_run" "$arch" end
[[ -z $(servers) ]] || fail "servers left after end: $(servers)"
((failures == 0)) && echo "wine-run verbs: all checks passed"
exit $((failures != 0))
