#!/usr/bin/env bash
# Runs the whole test suite: first under AddressSanitizer/UBSan (when a sanitizer
# build folder is given), then the release build, whose CTest summary line ends the output.
set -euo pipefail
build=${1:-build}
asan=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

if [ -n "$asan" ]; then
    echo "== Tests under AddressSanitizer and UBSan ($asan)"
    log=$(mktemp)
    if ! (cd "$asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            LSAN_OPTIONS=suppressions="$here/lsan.supp" \
            ctest --output-on-failure -j "$jobs" --timeout 900 > "$log" 2>&1); then
        cat "$log"
        rm -f "$log"
        echo "Tests under the sanitizers failed." >&2
        exit 1
    fi
    grep -E "tests passed" "$log" || true
    rm -f "$log"
fi

echo "== Tests of the release build ($build)"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
