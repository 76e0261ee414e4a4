#!/usr/bin/env bash
# Runs the whole test suite of a build folder; CTest's summary line ends the output.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
