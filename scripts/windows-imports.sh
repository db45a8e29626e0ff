#!/bin/bash
# Checks what Windows programs import against the reviewed list
# platform/win/imports/windows-imports.txt, function by function: every
# import must be listed, by DLL and name, and must have come with the oldest
# Windows the programs support or earlier. That version is _WIN32_WINNT of
# the top CMakeLists.txt (0x0601, Windows 7 SP1). A DLL or a function that is
# not in the list fails until someone has looked it up and added it.
# Prints each import that fails, then one line per program.
#
#   scripts/windows-imports.sh PROGRAM... [--list FILE] [--since 0xNNNN]
#                               [--objdump PROGRAM]
# Defaults: the list above, the version of CMakeLists.txt, and mingw-w64's
# i686 objdump, or its x86-64 one for a program that the first cannot read.
# Exit status: 0 every import holds, 1 some do not, 2 usage or a missing tool
# or file.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

list=$here/platform/win/imports/windows-imports.txt
since=
objdumps=(i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump)
programs=()
while (($#)); do
  case $1 in
    --list) list=$2; shift ;;
    --since) since=$2; shift ;;
    --objdump) objdumps=("$2"); shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "windows-imports: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) programs+=("$1") ;;
  esac
  shift
done
((${#programs[@]})) || { echo "windows-imports: which programs? (see --help)" >&2; exit 2; }
[[ -f $list ]] || { echo "windows-imports: $list not found" >&2; exit 2; }
for objdump in "${objdumps[@]}"; do
  command -v "$objdump" >/dev/null || { echo "windows-imports: $objdump is missing; run scripts/setup.sh" >&2; exit 2; }
done
if [[ -z $since ]]; then
  since=$(sed -n 's/.*_WIN32_WINNT=\(0x[0-9A-Fa-f]\{4\}\).*/\1/p' "$here/CMakeLists.txt" | head -1)
fi
[[ $since =~ ^0x[0-9A-Fa-f]{4}$ ]] || { echo "windows-imports: no Windows version (0xNNNN) to check against" >&2; exit 2; }

# Windows versions by their _WIN32_WINNT value, for the messages.
version_name() {
  case ${1,,} in
    0x0400) echo "Windows NT 4.0" ;;
    0x0500) echo "Windows 2000" ;;
    0x0501) echo "Windows XP" ;;
    0x0502) echo "Windows Server 2003 and XP x64" ;;
    0x0600) echo "Windows Vista" ;;
    0x0601) echo "Windows 7" ;;
    0x0602) echo "Windows 8" ;;
    0x0603) echo "Windows 8.1" ;;
    0x0a00) echo "Windows 10" ;;
    *) echo "Windows $1" ;;
  esac
}

failed=0
for program in "${programs[@]}"; do
  [[ -f $program ]] || { echo "windows-imports: $program not found" >&2; exit 2; }
  dump=
  for objdump in "${objdumps[@]}"; do
    dump=$("$objdump" -p "$program" 2>/dev/null) && break
    dump=
  done
  [[ -n $dump ]] || { echo "windows-imports: $program is not a Windows program" >&2; exit 2; }
  # One "DLL NAME" line per import; an import by ordinal has "#" and its number.
  imports=$(awk '
    /^[ \t]*DLL Name:/ { dll = $3; listing = 0; next }
    dll != "" && /^[ \t]*vma:/ { listing = 1; next }
    listing && NF == 0 { listing = 0; dll = ""; next }
    listing && $1 ~ /^[0-9a-fA-F]+$/ && $2 ~ /^[0-9]+$/ {
      if (NF >= 3 && $3 != "<none>") print dll, $3; else print dll, "#" $2
    }' <<<"$dump")
  report=$(awk -v since="$since" -v program="$(basename "$program")" '
    function hex(s,   i, c, v) {
      s = tolower(s); sub(/^0x/, "", s); v = 0
      for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); v = v * 16 + c - 1 }
      return v
    }
    NR == FNR {
      if ($0 ~ /^[ \t]*(#|$)/) next
      listed[toupper($1) " " $2] = $3
      next
    }
    {
      n++
      key = toupper($1) " " $2
      if ($2 ~ /^#/) { printf "FAIL  %s imports %s by ordinal %s: only names can be checked\n", program, $1, substr($2, 2); bad++; next }
      if (!(key in listed)) { printf "FAIL  %s imports %s!%s, which the list does not have\n", program, $1, $2; bad++; next }
      if (hex(listed[key]) > hex(since)) { printf "FAIL  %s imports %s!%s, which came with %s\n", program, $1, $2, listed[key]; bad++ }
    }
    END { printf "%d %d\n", n, bad }' "$list" - <<<"$imports")
  summary=$(tail -n 1 <<<"$report")
  read -r count bad <<<"$summary"
  # The version numbers of failing lines as names.
  head -n -1 <<<"$report" | while IFS= read -r line; do
    if [[ $line =~ came\ with\ (0x[0-9A-Fa-f]{4})$ ]]; then
      line="${line% 0x*} $(version_name "${BASH_REMATCH[1]}") (${BASH_REMATCH[1]})"
    fi
    printf '%s\n' "$line"
  done
  if ((bad)); then
    echo "windows-imports: $(basename "$program"): $bad of $count imports do not hold for $(version_name "$since") ($since)"
    failed=1
  else
    echo "windows-imports: $(basename "$program"): all $count imports are listed and in $(version_name "$since") ($since)"
  fi
done
exit $failed
