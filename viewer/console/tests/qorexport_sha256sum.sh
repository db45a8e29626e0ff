#!/bin/bash
# One export of the sample card by QorExport.exe under Wine, then the
# manifest it wrote checked by the host's sha256sum:
#   qorexport_sha256sum.sh win64|win32 QorExport.exe STAND-IN-FOLDER CARD-FOLDER [--ctrl-c]
# The program runs as installed: a copy in a folder of its own with the
# stand-in's QORLib.dll beside it.
# With --ctrl-c, also an export stopped by Ctrl+C (SIGINT, which Wine hands to
# the program's console handler) during its second recording, from a copy of
# the card whose description has the make calls block 3 seconds. The
# prefix's C:\DizodOda\ is moved aside meanwhile and put back after.
set -euo pipefail
arch=$1 exe=$2 standin=$3 card=$4 ctrlc=${5:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runner=$here/../../../cmake/wine-run
folder=$("$runner" "$arch" prefix)/drive_c/DizodOda
saved=
if [[ -e $folder ]]; then
  saved=$folder.saved-$$
  mv "$folder" "$saved"
fi
slowcard=
installed=$(mktemp -d)
restore() {
  rm -rf "$folder" "$installed"
  if [[ -n $saved ]]; then mv "$saved" "$folder"; fi
  if [[ -n $slowcard ]]; then rm -rf "$slowcard"; fi
}
trap restore EXIT
cp "$exe" "$standin/QORLib.dll" "$installed/"
exe=$installed/$(basename "$exe")

winpath() { printf 'Z:%s' "${1//\//\\}"; }
status=0
QOR_CARD_DIR=$(winpath "$card") \
  "$runner" "$arch" run "$exe" export --category event,photo > "$folder.out" 2> "$folder.err" || status=$?
cat "$folder.out" "$folder.err"
rm -f "$folder.out" "$folder.err"
if ((status != 0)); then
  echo "FAIL: QorExport exited with $status" >&2
  exit 1
fi
expected="EV0501_0915.avi EV0501_1102.avi PH0501_0920.jpg PH0501_0931.jpg ev0502_0744.avi manifest.sha256 ph0502_0805.jpg"
found=$(cd "$folder" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')
if [[ $found != "$expected" ]]; then
  echo "FAIL: the folder holds: $found" >&2
  exit 1
fi
# Six hash lines, one per file written, and sha256sum agrees with each.
if [[ $(grep -c '^[0-9a-f]\{64\}  ' "$folder/manifest.sha256") != 6 ]]; then
  echo "FAIL: the manifest does not list six files:" >&2
  cat "$folder/manifest.sha256" >&2
  exit 1
fi
(cd "$folder" && sha256sum --strict -c manifest.sha256)
# The pictures are the card's own bytes.
cmp "$card/PH0501_0920.jpg" "$folder/PH0501_0920.jpg"
# And a changed file is caught by sha256sum as well.
printf x >> "$folder/EV0501_1102.avi"
if (cd "$folder" && sha256sum -c --quiet manifest.sha256 > /dev/null 2>&1); then
  echo "FAIL: sha256sum passes a changed file" >&2
  exit 1
fi
echo "manifest checked by sha256sum"
if [[ $ctrlc != --ctrl-c ]]; then exit 0; fi

slowcard=$(mktemp -d)
cp -r "$card/." "$slowcard"
printf '\ndelay make 3000\n' >> "$slowcard/card.txt"
rm -rf "$folder"
QOR_CARD_DIR=$(winpath "$slowcard") \
  "$runner" "$arch" run "$exe" export --category event > "$folder.out" 2> "$folder.err" &
pid=$!
for _ in $(seq 600); do
  grep -q '^\[2/3\]' "$folder.err" 2>/dev/null && break
  sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
cat "$folder.out" "$folder.err"
if ((status != 6)) || ! grep -q '^2 exported, 0 already exported, 0 not exported, stopped by Ctrl+C' "$folder.out" ||
  grep -q '^\[3/3\]' "$folder.err"; then
  echo "FAIL: Ctrl+C did not end the run after the second recording (exit $status)" >&2
  exit 1
fi
rm -f "$folder.out" "$folder.err"
found=$(cd "$folder" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')
if [[ $found != "EV0501_0915.avi EV0501_1102.avi manifest.sha256" ]]; then
  echo "FAIL: after Ctrl+C the folder holds: $found" >&2
  exit 1
fi
(cd "$folder" && sha256sum --strict -c manifest.sha256)
echo "Ctrl+C: the recording in progress finished, the manifest lists it"
