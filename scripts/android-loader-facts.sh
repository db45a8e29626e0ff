#!/bin/bash
# Reads a shared library as Android's dynamic linker reads it on the
# recorder (armeabi-v7a, from API level 21) and says whether it will load
# there. Prints one line per fact and fails when any does not hold:
#   - an ELF32 ARM shared object with the expected soname
#   - NEEDED names only the platform's libc.so, libm.so, libdl.so, liblog.so
#   - no symbol version needs (the loader checks them from API 23, and the
#     platform has none of glibc's)
#   - a DT_HASH table (loaders before API 23 read no other), and DT_GNU_HASH
#   - the soft-float calling convention of armeabi-v7a (softfp), not the
#     hard-float one
#   - no text relocations, no RPATH or RUNPATH
#   - every undefined name exported by the platform at or below the API level
#     (the lists in platform/android/symbols)
#
#   scripts/android-loader-facts.sh LIBRARY [--api N] [--soname NAME]
#                                   [--readelf PROGRAM]
# Defaults: API level 21, soname libwater_mark.so, arm-linux-gnueabi-readelf.
# Exit status: 0 all hold, 1 some do not, 2 usage or a missing tool or file.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

api=21
soname=libwater_mark.so
readelf=arm-linux-gnueabi-readelf
library=
while (($#)); do
  case $1 in
    --api) api=$2; shift ;;
    --soname) soname=$2; shift ;;
    --readelf) readelf=$2; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "android-loader-facts: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) library=$1 ;;
  esac
  shift
done
[[ -n $library ]] || { echo "android-loader-facts: which library? (see --help)" >&2; exit 2; }
[[ -f $library ]] || { echo "android-loader-facts: $library not found" >&2; exit 2; }
command -v "$readelf" >/dev/null || { echo "android-loader-facts: $readelf is missing; run scripts/setup.sh" >&2; exit 2; }
[[ $api =~ ^[0-9]+$ ]] || { echo "android-loader-facts: --api takes a number" >&2; exit 2; }

failed=0
ok() { printf 'ok    %s\n' "$*"; }
bad() { printf 'FAIL  %s\n' "$*"; failed=1; }

header=$("$readelf" -h -W "$library" 2>&1) || { echo "android-loader-facts: $library is not an ELF file" >&2; exit 2; }
dynamic=$("$readelf" -d -W "$library" 2>&1)
attributes=$("$readelf" -A -W "$library" 2>&1)
versions=$("$readelf" -V -W "$library" 2>&1)
symbols=$("$readelf" --dyn-syms -W "$library" 2>&1)

if grep -q 'Class:[[:space:]]*ELF32' <<<"$header" && grep -q 'Machine:[[:space:]]*ARM' <<<"$header" &&
   grep -q 'Type:[[:space:]]*DYN' <<<"$header"; then
  ok "an ELF32 ARM shared object"
else
  bad "not an ELF32 ARM shared object"
fi

found_soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p' <<<"$dynamic")
if [[ $found_soname == "$soname" ]]; then
  ok "SONAME $soname"
else
  bad "SONAME is '${found_soname:-none}', not $soname"
fi

platform_libraries=" libc.so libm.so libdl.so liblog.so "
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' <<<"$dynamic")
foreign=
for name in $needed; do
  [[ $platform_libraries == *" $name "* ]] || foreign+=" $name"
done
if [[ -z $foreign ]]; then
  ok "NEEDED only platform libraries:" $needed
else
  bad "NEEDED names libraries the platform does not have:$foreign"
fi

if grep -q 'Version needs section' <<<"$versions"; then
  bad "symbol version needs:" $(grep -o 'Name: [^ ]*' <<<"$versions" | grep -v 'Name: lib' | sed 's/Name: //' | sort -u)
else
  ok "no symbol version needs"
fi

# Loaders before API 23 look names up only through DT_HASH; later ones
# prefer DT_GNU_HASH.
for table in HASH GNU_HASH; do
  if grep -q "($table)" <<<"$dynamic"; then ok "DT_$table present"; else bad "no DT_$table"; fi
done

if grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" || grep -q 'hard-float ABI' <<<"$header"; then
  bad "the hard-float calling convention (arguments in VFP registers); armeabi-v7a is softfp"
elif grep -q 'soft-float ABI' <<<"$header"; then
  ok "soft-float calling convention"
else
  bad "no soft-float ABI flag in the ELF header"
fi

if grep -q '(TEXTREL)' <<<"$dynamic" || grep -Eq '\(FLAGS\).*TEXTREL' <<<"$dynamic"; then
  bad "text relocations"
else
  ok "no text relocations"
fi

search_paths=$(grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic" | sed 's/.*\[\(.*\)\].*/\1/')
if [[ -n $search_paths ]]; then
  bad "RPATH or RUNPATH:" $search_paths
else
  ok "no RPATH or RUNPATH"
fi

# Names the platform exports at this level, from every list.
exported=$(cat "$here"/platform/android/symbols/*.txt | sed 's/#.*//' |
  awk -v api="$api" 'NF >= 2 { level = ($2 == "base") ? 0 : $2; if (level + 0 <= api + 0) print $1 }' | sort -u)
undefined=$(awk '$7 == "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' <<<"$symbols" | sort -u)
unknown=$(comm -23 <(echo "$undefined") <(echo "$exported") | grep -v '^$')
if [[ -z $unknown ]]; then
  ok "every undefined name in the platform's lists at API $api ($(grep -c . <<<"$undefined"))"
else
  bad "undefined names the platform does not export to apps at API $api:" $unknown
fi

if ((failed)); then
  echo "android-loader-facts: $library will not load on Android (API $api) as it is"
  exit 1
fi
echo "android-loader-facts: $library: every loader fact holds (API $api)"
