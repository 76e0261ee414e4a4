#!/usr/bin/env bash
# Runs the whole test suite: first under AddressSanitizer/UBSan (when a sanitizer
# build folder is given), then the release build, then the release tests whose
# results could depend on the user's language or time zone (fonts, texts, number
# and date formats, label files) under other locales and time zones. The CTest
# summary line of the release build ends the output.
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
log=$(mktemp)
status=0
ctest --output-on-failure -j "$jobs" --timeout 600 | tee "$log" || status=$?

# Japanese with a zone east of UTC, German with one west of it, and C: the
# locales come from the set-up (Debian locales-all), the zones from tzdata.
locale_tests='^(FontCatalog|FontInstance|FontPanel[A-Za-z]*|RealFaceLayout|ZvStringArchive|TextOutput'
locale_tests+='|MeasureUnitTest|CForm|DaoVariant|CTime|COleDateTime|TimeFormat|SettingsText|SummaryTest'
locale_tests+='|PropertySet|DbString|FieldTypes|CsvExport|DBDataTest|LayoutSheet|LabelFileTest'
locale_tests+='|ZvDocFileTest|LocaleFaces|LauncherDialogs|TextDrawing|TextObjTest|DateTime[A-Za-z]*'
locale_tests+='|DaoDatabase\.StructureDatesAreLocalTime)(\.|$)'
for setting in "LANG=ja_JP.UTF-8 TZ=Asia/Tokyo" "LANG=de_DE.UTF-8 TZ=America/Los_Angeles" \
               "LANG=C.UTF-8 TZ=UTC"; do
    echo "== Tests whose results could depend on the locale, under $setting"
    if ! env -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_NUMERIC -u LC_TIME -u LC_MESSAGES $setting \
            ctest --output-on-failure -j "$jobs" --timeout 600 -R "$locale_tests" > "$log.locale" 2>&1; then
        cat "$log.locale"
        echo "Tests under $setting failed." >&2
        status=1
    fi
    grep -E "tests passed" "$log.locale" || true
done
rm -f "$log.locale"
# The release build's summary line ends the output.
grep -E "tests passed" "$log" || true
rm -f "$log"
exit $status
