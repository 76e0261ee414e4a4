#!/usr/bin/env bash
# Installs the zvcom CUPS backend of serial label printers from a build folder:
# a link <backend dir>/zvcom -> <build>/bin/zvcom, so that the backend finds the
# port monitor zvportmon.so beside its real file. Running it again changes
# nothing; a backend folder this user cannot write is skipped with a message.
# CUPS_BACKEND_DIR chooses another backend folder (default /usr/lib/cups/backend).
set -euo pipefail
build=${1:-build}
dir=${CUPS_BACKEND_DIR:-/usr/lib/cups/backend}
program=$(realpath -e "$build/bin/zvcom" 2>/dev/null) || {
  echo "install-cups-backend: $build/bin/zvcom is not built; nothing installed" >&2
  exit 0
}
if [ ! -d "$dir" ] || [ ! -w "$dir" ]; then
  echo "install-cups-backend: $dir cannot be written here; the zvcom backend is not installed" >&2
  exit 0
fi
link="$dir/zvcom"
if [ -L "$link" ] && [ "$(readlink "$link")" = "$program" ]; then
  exit 0
fi
if [ -e "$link" ] && [ ! -L "$link" ]; then
  echo "install-cups-backend: $link exists and is not ours; left as it is" >&2
  exit 0
fi
ln -sfn "$program" "$link"
echo "install-cups-backend: $link -> $program"
