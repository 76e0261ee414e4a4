#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds, one after
# the other, on its committed corpus (fuzz/corpus/<target>, read only) plus a work
# corpus in the build folder that keeps what the runs find. Findings are written to
# <build>/fuzz-findings/<target>/; the script fails when any target found something.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
# Leaks inside system libraries (fontconfig's caches: metafile text) are not findings.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    name=${name#fuzz_}
    work="$build/fuzz-work/$name"
    findings="$build/fuzz-findings/$name"
    mkdir -p "$work" "$findings"
    seeds=()
    [ -d "$here/fuzz/corpus/$name" ] && seeds=("$here/fuzz/corpus/$name")
    extra=()
    # The Jet reader (the system's libmdb) crashes and runs away on damaged files; the
    # program contains that in a child process, the fuzz target runs in forks likewise.
    [ "$name" = mdb ] && extra=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    log="$build/fuzz-work/$name.log"
    echo "== $name ($seconds s)"
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
        -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" \
        "$work" "${seeds[@]}" > "$log" 2>&1
    rc=$?
    grep -E "^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)" "$log" || tail -n 3 "$log"
    if [ $rc -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
        echo "   findings in $findings (log: $log)"
        status=1
    fi
done
exit $status
