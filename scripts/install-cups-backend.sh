#!/usr/bin/env bash
# Installs the zvcom CUPS backend of serial label printers from a build folder; only
# on request (`make cups-backend`, as the administrator). The print server runs its
# backends as the administrator or as its own user, so what it runs, and the port
# monitor that the backend loads beside its real file, must be files only the
# administrator can change: root-owned copies in a root-owned folder, never links
# into a build folder a developer can write.
#   <lib dir>/zvcom         a copy of the backend (root, 0755)
#   <lib dir>/zvportmon.so  a copy of the port monitor (root, 0644)
#   <backend dir>/zvcom     a link to <lib dir>/zvcom
# CUPS_BACKEND_DIR chooses the backend folder (default /usr/lib/cups/backend),
# ZV_CUPS_LIB_DIR the folder of the copies (default /usr/lib/zelvo/cups). Running it
# again changes nothing while the build is the same; a link left by an earlier
# installation into a build folder is replaced; any other file in the backend's place
# is left alone and the installation fails.
set -euo pipefail
build=${1:-build}
dir=${CUPS_BACKEND_DIR:-/usr/lib/cups/backend}
lib=${ZV_CUPS_LIB_DIR:-/usr/lib/zelvo/cups}
fail() {
  echo "install-cups-backend: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "the backend is installed by the administrator: sudo make cups-backend"
for f in zvcom zvportmon.so; do
  [ -f "$build/bin/$f" ] || fail "$build/bin/$f is not built"
done
[ -d "$dir" ] || fail "there is no CUPS backend folder $dir"
case "$lib" in
  /*) ;;
  *) fail "the folder of the copies must be an absolute path: $lib" ;;
esac

# The folder of the copies and every folder above it must be the administrator's
# alone (a sticky folder of the administrator above it, such as /tmp, is fine).
mkdir -p -m 0755 "$lib"
lib=$(realpath "$lib")
chown root:root "$lib"
chmod 0755 "$lib"
p=$lib
while :; do
  read -r owner mode <<<"$(stat -L -c '%u %a' "$p")"
  sticky=$(( 8#$mode & 8#1000 ))
  if [ "$owner" -ne 0 ] || { [ $(( 8#$mode & 8#022 )) -ne 0 ] && { [ "$p" = "$lib" ] || [ "$sticky" -eq 0 ]; }; }; then
    fail "$p can be changed by others than the administrator; the backend is not installed there"
  fi
  [ "$p" = / ] && break
  p=$(dirname "$p")
done

# A copy, renamed into place when whole; unchanged copies are left as they are.
changed=0
install_copy() {
  local from=$1 to=$2 mode=$3
  if [ -f "$to" ] && [ ! -L "$to" ] && cmp -s "$from" "$to" &&
     [ "$(stat -c '%u %a' "$to")" = "0 $mode" ]; then
    return
  fi
  install -o root -g root -m "$mode" "$from" "$to.new"
  mv -f "$to.new" "$to"
  changed=1
}
install_copy "$build/bin/zvcom" "$lib/zvcom" 755
install_copy "$build/bin/zvportmon.so" "$lib/zvportmon.so" 644

link="$dir/zvcom"
if [ -L "$link" ]; then
  current=$(readlink "$link")
  if [ "$current" != "$lib/zvcom" ]; then
    # An earlier installation linked the backend into a build folder: replaced.
    [ "$(basename "$current")" = zvcom ] || fail "$link links to $current, not ours; left as it is"
    ln -sfn "$lib/zvcom" "$link"
    changed=1
  fi
elif [ -e "$link" ]; then
  fail "$link exists and is not ours; left as it is"
else
  ln -s "$lib/zvcom" "$link"
  changed=1
fi
if [ "$changed" -eq 1 ]; then
  echo "install-cups-backend: $link -> $lib/zvcom (with $lib/zvportmon.so)"
fi
