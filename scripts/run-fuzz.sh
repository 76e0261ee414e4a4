#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds on its
# committed corpus (fuzz/corpus/<target>, read only) plus a work corpus in the build
# folder that keeps what the runs find. Findings are written to
# <build>/fuzz-findings/<target>/; the script fails when any target found something.
# Every report of the sanitizers ends the run of its target as a finding: undefined
# behaviour as well as memory errors and leaks.
# FUZZ_JOBS targets run at once (default 1); FUZZ_ONLY, a space-separated list of
# target names, limits the run to those. The output ends with one line per target:
#   target  runs  exec/s  findings
# (kept in <build>/fuzz-work/summary.txt).
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
# Leaks inside system libraries (fontconfig's caches: metafile text) are not findings.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# UBSan only prints and goes on unless told to stop: every report must be a finding.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
    local target=$1 name work findings log rc runs speed found
    name=$(basename "$target")
    name=${name#fuzz_}
    work="$build/fuzz-work/$name"
    findings="$build/fuzz-findings/$name"
    mkdir -p "$work" "$findings"
    local seeds=() extra=()
    [ -d "$here/fuzz/corpus/$name" ] && seeds=("$here/fuzz/corpus/$name")
    # The Jet reader (the system's libmdb) crashes and runs away on damaged files; the
    # program contains that in a child process, the fuzz target runs in forks likewise.
    [ "$name" = mdb ] && extra=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    log="$build/fuzz-work/$name.log"
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
        -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" \
        "$work" "${seeds[@]}" > "$log" 2>&1
    rc=$?
    # The final statistics, or (a run that ended on a finding) the last status line.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    [ -n "$speed" ] || speed=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+')
    found=$(find "$findings" -type f | wc -l)
    # A run that failed without leaving an input (a report outside an input, a crash
    # of the fuzzer itself) is a finding too.
    [ $rc -ne 0 ] && [ "$found" -eq 0 ] && found=1
    {
        echo "== $name ($seconds s): ${runs:-?} runs, ${speed:-?} exec/s, $found findings"
        if [ $rc -ne 0 ] || [ "$found" -ne 0 ]; then
            grep -m 3 -E "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)" "$log"
            echo "   findings in $findings (log: $log)"
        fi
        printf '%-22s %12s %8s %9s\n' "$name" "${runs:-?}" "${speed:-?}" "$found" \
            >> "$build/fuzz-work/summary.txt"
    } | flock "$build/fuzz-work/.report.lock" cat
    [ $rc -eq 0 ] && [ "$found" -eq 0 ]
}
export -f run_one
export build seconds here

mkdir -p "$build/fuzz-work"
rm -f "$build/fuzz-work/summary.txt"
targets=()
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    if [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" ${name#fuzz_} "* ]]; then
        continue
    fi
    targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
echo "== Summary ($seconds s a target)"
printf '%-22s %12s %8s %9s\n' target runs exec/s findings
sort "$build/fuzz-work/summary.txt"
exit $status
