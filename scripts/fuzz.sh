#!/usr/bin/env bash
# Runs a libFuzzer target for a fixed time over a working copy of its
# committed seed corpus, then prints a summary. Exits non-zero on a crash, a
# sanitizer report, a leak, a timeout or an oracle mismatch.
#
#   scripts/fuzz.sh FUZZER SEED_DIR WORK_DIR SECONDS [DICT] [-- LIBFUZZER_FLAGS...]
#
# New inputs go into WORK_DIR/corpus (kept between runs); SEED_DIR is only
# read. A failing input is written to WORK_DIR/artifacts/.
set -uo pipefail

if [[ $# -lt 4 ]]; then
    echo "usage: $0 FUZZER SEED_DIR WORK_DIR SECONDS [DICT] [-- FLAGS...]" >&2
    exit 2
fi
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4
dict=()
if [[ $# -gt 0 && $1 != -- ]]; then
    dict=("-dict=$1")
    shift
fi
[[ $# -gt 0 && $1 == -- ]] && shift
name=$(basename "$fuzzer")

if [[ ! -x $fuzzer ]]; then
    echo "fuzz: $fuzzer is not built" >&2
    exit 2
fi
if ! [[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]]; then
    echo "fuzz: SECONDS must be a positive whole number, not '$seconds'" >&2
    exit 2
fi

if [[ $(find "$seeds" -maxdepth 1 -type f | wc -l) -eq 0 ]]; then
    echo "fuzz: no seeds in $seeds" >&2
    exit 2
fi
mkdir -p "$work/corpus" "$work/artifacts"
cp -p "$seeds"/. "$work/corpus/" -R || exit 2
log="$work/last-run.log"
before=$(find "$work/corpus" -maxdepth 1 -type f | wc -l)

echo "fuzz: $name for ${seconds}s over $work/corpus (seeds from $seeds)"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/artifacts/" "${dict[@]}" "$@" "$work/corpus" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
runs=$(stat number_of_executed_units)
rate=$(stat average_exec_per_sec)
added=$(stat new_units_added)
rss=$(stat peak_rss_mb)
after=$(find "$work/corpus" -maxdepth 1 -type f | wc -l)
cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)

echo
echo "==== fuzz summary: $name, ${seconds}s"
echo "  executions: ${runs:-?} (${rate:-?} exec/s), peak RSS ${rss:-?} MB"
echo "  corpus:     $after inputs ($before before, ${added:-?} new units), ${cov:-cov: ?}"
if [[ $status -eq 0 && -n $runs ]]; then
    echo "  result:     PASSED (no crash, no sanitizer report, no leak, no mismatch)"
    exit 0
fi
reason=$(grep -m 1 -E '^==== (ParseLevelText mismatch|EDID check failed)|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$log")
artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
echo "  result:     FAILED (exit status $status)"
shown=$(grep -m 1 '^==== input:' "$log" | sed 's/^==== input: *//')
echo "  reason:     ${reason:-see $log}"
[[ -n $shown ]] && echo "  text:       $shown"
if [[ -n $artifact ]]; then
    echo "  input:      $artifact"
    echo "  replay:     $fuzzer $artifact"
fi
exit 1
