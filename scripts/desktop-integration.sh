#!/usr/bin/env bash
# Makes the editor known to the user's desktop, without root: a menu entry
# for zvdesign and the MIME types of label (.lbl) and database (.zvdb) files,
# so that a double-click on a label opens it in the editor.
#
#   desktop-integration.sh install <folder of zvdesign>
#   desktop-integration.sh remove
#
# Everything goes below $XDG_DATA_HOME (~/.local/share): applications/ and
# mime/packages/. "remove" takes exactly those files away again.
set -euo pipefail
data=${XDG_DATA_HOME:-$HOME/.local/share}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
entry="$data/applications/zvdesign.desktop"
packages="$data/mime/packages"
types=(zelvo-label.xml zelvo-database.xml)

refresh() {
  if command -v update-mime-database >/dev/null; then
    update-mime-database "$data/mime" >/dev/null 2>&1 || true
  fi
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$data/applications" >/dev/null 2>&1 || true
  fi
}

case "${1:-}" in
install)
  bin=$(cd "${2:?the folder of zvdesign}" && pwd)
  [ -x "$bin/zvdesign" ] || { echo "desktop-integration: no zvdesign in $bin" >&2; exit 1; }
  mkdir -p "$data/applications" "$packages"
  # The program's path is quoted for the desktop entry's Exec key.
  exec_path=$(printf '%s' "$bin/zvdesign" | sed -e 's/[\\"`$]/\\\\&/g')
  tmp=$(mktemp "$data/applications/.zvdesign.XXXXXX")
  sed -e "s|@ZVDESIGN@|\"${exec_path//|/\\|}\"|" "$here/resources/desktop/zvdesign.desktop.in" >"$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$entry"
  for t in "${types[@]}"; do
    install -m 0644 "$here/resources/mime/$t" "$packages/$t"
  done
  refresh
  ;;
remove)
  rm -f "$entry"
  for t in "${types[@]}"; do
    rm -f "$packages/$t"
  done
  refresh
  ;;
*)
  echo "usage: desktop-integration.sh install <folder of zvdesign> | remove" >&2
  exit 2
  ;;
esac
