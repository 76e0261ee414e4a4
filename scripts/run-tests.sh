#!/usr/bin/env bash
# Runs the whole test suite: first under AddressSanitizer/UBSan (when a sanitizer
# build folder is given), then the whole release suite under each of three locales
# and time zones, since results could depend on the user's language or time zone
# anywhere (fonts, texts, number and date formats, label files, the windows'
# pictures). The summary line and time of each run end the output.
set -euo pipefail
build=${1:-build}
asan=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
status=0
summary=()

# Runs ctest in folder $1 with timeout $3 (of tests that set none) under the
# command given after it (env with the settings); prints the whole output only when
# a test failed, and records the summary line with the time taken.
run_suite() {
    local dir=$1 title=$2 timeout=$3
    shift 3
    local log start
    log=$(mktemp)
    start=$SECONDS
    echo "== $title"
    if ! (cd "$dir" && "$@" ctest --output-on-failure -j "$jobs" --timeout "$timeout" > "$log" 2>&1); then
        cat "$log"
        echo "Tests $title failed." >&2
        status=1
    fi
    summary+=("$title: $(grep -E "tests passed" "$log" || echo "no summary"), $((SECONDS - start)) s")
    rm -f "$log"
}

if [ -n "$asan" ]; then
    run_suite "$asan" "under AddressSanitizer and UBSan ($asan)" 900 \
        env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions="$here/lsan.supp"
    if [ $status -ne 0 ]; then
        printf '%s\n' "${summary[@]}"
        exit $status
    fi
fi

# Japanese with a zone east of UTC, German with one west of it, and C: the
# locales come from the set-up (Debian locales-all), the zones from tzdata.
for setting in "LANG=ja_JP.UTF-8 TZ=Asia/Tokyo" "LANG=de_DE.UTF-8 TZ=America/Los_Angeles" \
               "LANG=C.UTF-8 TZ=UTC"; do
    # shellcheck disable=SC2086 # the setting is two words on purpose
    run_suite "$build" "of the release build ($build) under $setting" 600 \
        env -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_NUMERIC -u LC_TIME -u LC_MESSAGES \
        $setting
done
printf '%s\n' "${summary[@]}"
exit $status
