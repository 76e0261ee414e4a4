#!/usr/bin/env bash
# Starts the editor from a build folder.
#
# Before that it makes sure a label printer is registered: on a machine with
# none, zvprinterreg registers a virtual label printer that writes each printed
# page as a PNG into $XDG_DATA_HOME/zelvo/output (~/.local/share/zelvo/output).
# Registering writes the machine-wide settings (/etc/zelvo), which needs the
# administrator. A normal user without an administrator-registered printer gets
# machine-wide settings of their own in ~/.config/zelvo/machine
# (ZV_MACHINE_SETTINGS_DIR); set that variable yourself to choose another folder.
set -euo pipefail
build=${1:-build}
bin="$build/bin"

status=0
said=$("$bin/zvprinterreg" --ensure 2>&1) || status=$?
if [ "$status" -eq 2 ] && [ -z "${ZV_MACHINE_SETTINGS_DIR:-}" ]; then
  export ZV_MACHINE_SETTINGS_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/zelvo/machine"
  echo "run-editor: machine-wide settings are read from $ZV_MACHINE_SETTINGS_DIR" >&2
  status=0
  said=$("$bin/zvprinterreg" --ensure 2>&1) || status=$?
fi
[ -n "$said" ] && echo "$said" >&2
if [ "$status" -ne 0 ]; then
  echo "run-editor: no label printer could be registered; the editor starts without one" >&2
fi

# The menu entry and the label and database file types, for this user only
# (scripts/desktop-integration.sh remove takes them away again).
bash "$(dirname "${BASH_SOURCE[0]}")/desktop-integration.sh" install "$bin" ||
  echo "run-editor: the desktop entry could not be installed" >&2

exec "$bin/zvdesign" "${@:2}"
