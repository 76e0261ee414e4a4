#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (.clang-format at the
# repository root) makes of it. With --changed BASE, only the files changed since
# BASE are checked. Usage: check-format.sh [--changed BASE] [repository root]
set -euo pipefail
base=
if [ "${1:-}" = "--changed" ]; then
    base=$2
    shift 2
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
if [ -n "$base" ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no C++ files to check"
    exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files as .clang-format wants them"
