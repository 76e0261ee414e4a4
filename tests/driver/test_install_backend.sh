#!/usr/bin/env bash
# The backend's installation into folders of its own: root-owned copies of the backend
# and the port monitor, a link in the backend folder; done once; an earlier link into
# the build folder replaced; a file that is not ours kept; a folder others can change
# refused; and the installed backend runs and loads the copied port monitor. Not the
# administrator: refused with a message, nothing installed.
set -euo pipefail
script=$1
build=$2
fail() {
  echo "$*"
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  said=$(CUPS_BACKEND_DIR=/nonexistent bash "$script" "$build" 2>&1) && fail "installed as a user"
  case "$said" in *administrator*) echo ok; exit 0 ;; *) fail "no message: $said" ;; esac
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
mkdir -m 755 "$dir/backend"
export CUPS_BACKEND_DIR=$dir/backend ZV_CUPS_LIB_DIR=$dir/lib/zelvo
lib=$ZV_CUPS_LIB_DIR
link=$dir/backend/zvcom

bash "$script" "$build" >/dev/null
[ -L "$link" ] || fail "no link in the backend folder"
[ "$(readlink "$link")" = "$lib/zvcom" ] || fail "the link leads to $(readlink "$link")"
for f in zvcom:755 zvportmon.so:644; do
  name=${f%%:*} mode=${f##*:}
  [ -f "$lib/$name" ] && [ ! -L "$lib/$name" ] || fail "$name is not a copy"
  [ "$(stat -c '%u %g %a' "$lib/$name")" = "0 0 $mode" ] || fail "$name: $(stat -c '%u %g %a' "$lib/$name")"
  cmp -s "$build/bin/$name" "$lib/$name" || fail "$name differs from the build's"
done
[ "$(stat -c '%u %a' "$lib")" = "0 755" ] || fail "the folder of the copies: $(stat -c '%u %a' "$lib")"
# The backend as the print server starts it, through the link: it loads the copy of
# the port monitor beside its real file.
out=$(env -i PATH=/usr/bin:/bin "$link" 2>&1) || fail "the installed backend failed: $out"
case "$out" in *"cannot load"*|*"cannot start"*) fail "no port monitor: $out" ;; esac

again=$(bash "$script" "$build" 2>&1)
[ -z "$again" ] || fail "a second run changed something: $again"

# An earlier installation's link into the build folder gives way to the copy.
ln -sfn "$(realpath "$build/bin/zvcom")" "$link"
bash "$script" "$build" >/dev/null
[ "$(readlink "$link")" = "$lib/zvcom" ] || fail "the build folder's link stayed"

# A file of the same name that is not ours stays, and the installation says so.
rm "$link" && echo keep >"$link"
if bash "$script" "$build" 2>/dev/null; then fail "a foreign backend was taken over"; fi
[ "$(cat "$link")" = keep ] || fail "foreign file replaced"
rm "$link"

# Copies never go where others than the administrator can change them.
mkdir -m 777 "$dir/open"
chmod 777 "$dir/open"
said=$(ZV_CUPS_LIB_DIR=$dir/open/zelvo bash "$script" "$build" 2>&1) && fail "installed into $dir/open"
case "$said" in *"changed by others"*) ;; *) fail "no message: $said" ;; esac
[ ! -e "$dir/open/zelvo/zvcom" ] || fail "a copy was made in $dir/open"
[ ! -e "$link" ] || fail "a link was made to $dir/open"
echo ok
