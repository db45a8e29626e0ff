#!/bin/bash
# Builds the fuzz configuration and runs every registered libFuzzer target (or
# the ones named) for a number of seconds each, as many at once as the machine
# has cores, starting from its seed corpus in the repository. Fails when any target finds a crash,
# a leak, a hang of more than 10 s or a failed check.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...] [-- LIBFUZZER-FLAG...]
#   scripts/fuzz.sh 600                          ten minutes per target
#   scripts/fuzz.sh 3600 wm_fuzz_draw -- -fork=4  one target, four processes
#   scripts/fuzz.sh --merge 1800                 also add what widened coverage
#                                                to the repository's corpus
#
# SECONDS defaults to 300. New inputs go to a temporary folder; the seed
# folders in the repository are only read, unless --merge is given, which
# afterwards merges the new inputs that reach new code into them (minimised;
# review and commit them). Crash inputs are kept in <build>/artifacts/ and the
# command that replays one is printed. Logs are in <build>/logs/. The build
# folder is build/fuzz, or $QOR_FUZZ_BUILD.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

case ${1:-} in
  -h | --help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
merge=0
if [[ ${1:-} == --merge ]]; then
  merge=1
  shift
fi
seconds=300
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=()
while (($#)) && [[ $1 != -- ]]; do
  targets+=("$1")
  shift
done
[[ ${1:-} == -- ]] && shift
extra=("$@")

build=${QOR_FUZZ_BUILD:-build/fuzz}
jobs=$(nproc)
if ! { cmake --preset fuzz -B "$build" >/dev/null && cmake --build "$build" --target fuzzers -j "$jobs"; }; then
  echo "fuzz: build failed"
  exit 1
fi

manifests=()
if ((${#targets[@]})); then
  for t in "${targets[@]}"; do
    if [[ ! -f $build/fuzzers/$t.txt ]]; then
      echo "fuzz: no target $t (registered: $(cd "$build/fuzzers" && ls | sed 's/\.txt$//' | tr '\n' ' '))"
      exit 1
    fi
    manifests+=("$build/fuzzers/$t.txt")
  done
else
  manifests=("$build"/fuzzers/*.txt)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qor-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts" "$build/logs"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# The last value of a "stat::name:" line or of a "name: N" field in a log.
fuzz_stat() { grep -o "stat::$2: *[0-9]*" "$1" | tail -1 | grep -o '[0-9]*$'; }
field() { grep -o " $2: [0-9]*" "$1" | tail -1 | grep -o '[0-9]*$'; }

# Runs one target and leaves its table line in $work/NAME.line, and the
# name in $work/NAME.failed when it failed.
run_target() {
  local manifest=$1 entry program seeds options name corpus log started rc elapsed runs rate result artifact
  mapfile -t entry <"$manifest"
  program=${entry[0]}
  seeds=${entry[1]}
  read -r -a options <<<"${entry[2]:-}"
  name=$(basename "$manifest" .txt)
  corpus=$work/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus"
  started=$SECONDS
  "$program" "${options[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${extra[@]}" "$corpus" "$seeds" >"$log" 2>&1
  rc=$?
  elapsed=$((SECONDS - started))
  runs=$(fuzz_stat "$log" number_of_executed_units)
  rate=$(fuzz_stat "$log" average_exec_per_sec)
  result="no crash in ${elapsed} s"
  if ((rc != 0)); then
    artifact=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/^Test unit written to //')
    result="FAILED (exit $rc), log $log"
    [[ -n $artifact ]] && result+=", replay: $program $artifact"
    touch "$work/$name.failed"
  elif ((merge)); then
    if "$program" "${options[@]}" -merge=1 "$seeds" "$corpus" >>"$log" 2>&1; then
      result+=", corpus now $(ls "$seeds" | wc -l) files"
    else
      result+=", merge failed"
      touch "$work/$name.failed"
    fi
  fi
  printf '%-18s %10s %8s %6s %8s  %s\n' "$name" "${runs:--}" "${rate:--}" \
    "$(field "$log" cov)" "$(field "$log" corp | head -1)" "$result" >"$work/$name.line"
}

running=0
for manifest in "${manifests[@]}"; do
  if ((running >= jobs)); then
    wait -n
    ((running--))
  fi
  run_target "$manifest" &
  ((running++))
done
wait

failed=()
printf '%-18s %10s %8s %6s %8s  %s\n' target executions "exec/s" cov corpus result
for manifest in "${manifests[@]}"; do
  name=$(basename "$manifest" .txt)
  cat "$work/$name.line" 2>/dev/null || echo "$name: no result"
  [[ -f $work/$name.line && ! -f $work/$name.failed ]] || failed+=("$name")
done

if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#manifests[@]} targets, ${seconds} s each, no crash"
