#!/usr/bin/env bash
# Starts the editor from a build folder.
set -euo pipefail
build=${1:-build}
exec "$build/bin/zvdesign" "${@:2}"
