#!/usr/bin/env bash
# Builds the fuzz configuration and runs every fuzz target.
#   fuzz/run.sh [SECONDS] [TARGET...]   each target for SECONDS (default 60)
#   fuzz/run.sh --smoke [TARGET...]     each target for 10 s, for ./run test
# The fuzzers work in a temporary folder of their own, so every path given
# to them is absolute.
# Targets: field_packet request ini_commands moniker (default: all built).
# Prints one line per target with the runs executed and the result. Any
# crash, leak, time-out or sanitizer report fails the run; the input that
# caused it is kept under fuzz/crashes/. New inputs found go to a working
# corpus under build/fuzz/corpus/, never into the seed corpus in fuzz/corpus/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

seconds=60
if [[ ${1:-} == --smoke ]]; then
  seconds=10
  shift
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

log() { printf '==> %s\n' "$*" >&2; }

log "building the fuzz configuration"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=$ROOT/build/fuzz/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in field_packet request ini_commands moniker; do
    [[ -x $bin/fuzz_$t ]] && targets+=("$t")
  done
fi

mkdir -p fuzz/crashes build/fuzz/logs
# The rewrites flush every file to disk; in memory that costs nothing, which
# triples the rate of the INI targets.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
summary=()
for t in "${targets[@]}"; do
  exe=$bin/fuzz_$t
  if [[ ! -x $exe ]]; then
    summary+=("$t: not built")
    status=1
    continue
  fi
  work=$ROOT/build/fuzz/corpus/$t
  mkdir -p "$work"
  logf=build/fuzz/logs/$t.log
  log "fuzzing $t for $seconds s"
  # The targets that run commands end a command thread after the input has
  # returned, so libFuzzer would see unbalanced allocations after every
  # input and scan for leaks each time (ten times slower). They are checked
  # for leaks once, when the process exits; the packet target per input.
  leaks=1
  [[ $t == field_packet ]] || leaks=0
  rc=0
  "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -detect_leaks=$leaks \
    -rss_limit_mb=2560 -max_len=8192 -artifact_prefix="$ROOT/fuzz/crashes/$t-" \
    "$work" "$ROOT/fuzz/corpus/$t" >"$logf" 2>&1 || rc=$?
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$logf" | grep -Eo '[0-9]+$' || true)
  if ((rc == 0)) && grep -Eq 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:' "$logf"; then
    rc=1
  fi
  if ((rc == 0)); then
    summary+=("$t: ${runs:-?} runs in $seconds s, no crash, leak or sanitizer report")
  else
    status=1
    crash=$(grep -Eo "fuzz/crashes/$t-[^ ]+" "$logf" | tail -1 || true)
    summary+=("$t: FAILED (exit $rc) after ${runs:-?} runs; input ${crash:-none kept}; log $logf")
    grep -E 'ERROR:|runtime error:|property violated|SUMMARY' "$logf" | head -5 >&2 || true
  fi
done

echo
printf '%s\n' "${summary[@]}"
exit $status
