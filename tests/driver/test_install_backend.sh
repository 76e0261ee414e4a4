#!/usr/bin/env bash
# Runs the backend installation twice into a folder of its own, then against a
# folder that does not exist.
set -euo pipefail
script=$1
build=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
CUPS_BACKEND_DIR=$dir bash "$script" "$build"
[ -L "$dir/zvcom" ] || { echo "no link made"; exit 1; }
[ "$(readlink "$dir/zvcom")" = "$(realpath "$build/bin/zvcom")" ] || { echo "wrong link"; exit 1; }
again=$(CUPS_BACKEND_DIR=$dir bash "$script" "$build" 2>&1)
[ -z "$again" ] || { echo "second run changed something: $again"; exit 1; }
# A file of the same name that is not our link stays.
rm "$dir/zvcom" && echo keep > "$dir/zvcom"
CUPS_BACKEND_DIR=$dir bash "$script" "$build" 2>/dev/null
[ "$(cat "$dir/zvcom")" = keep ] || { echo "foreign file replaced"; exit 1; }
said=$(CUPS_BACKEND_DIR=$dir/missing bash "$script" "$build" 2>&1)
case "$said" in *"cannot be written"*) ;; *) echo "no message: $said"; exit 1 ;; esac
echo ok
