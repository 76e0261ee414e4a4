#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds on its
# committed corpus (fuzz/corpus/<target>, read only) plus a work corpus in the build
# folder that keeps what the runs find. Findings are written to
# <build>/fuzz-findings/<target>/; the script fails when any target found something.
# FUZZ_JOBS targets run at once (default 1); FUZZ_ONLY, a space-separated list of
# target names, limits the run to those.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
# Leaks inside system libraries (fontconfig's caches: metafile text) are not findings.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

run_one() {
    local target=$1 name work findings log rc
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
    {
        echo "== $name ($seconds s)"
        grep -E "^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)" "$log" ||
            tail -n 3 "$log"
        if [ $rc -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
            echo "   findings in $findings (log: $log)"
        fi
    } | flock "$build/fuzz-work/.report.lock" cat
    [ $rc -eq 0 ] && [ -z "$(ls -A "$findings")" ]
}
export -f run_one
export build seconds here

mkdir -p "$build/fuzz-work"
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
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
