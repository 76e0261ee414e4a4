#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the editor need.
# Idempotent: asks apt only for what is missing, and does nothing when all is there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config python3
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libgl-dev
  libqt6opengl6-dev  # needed by the UiTools CMake package (dialog layouts)
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # platform libraries
  libsqlite3-dev sqlite3 libcrypt-dev libgsf-1-dev libfreetype-dev libfontconfig-dev libcups2-dev
  mdbtools libmdb3 mdbtools-dev
  # independent checkers used by tests
  zbar-tools libqrencode-dev python3-olefile python3-pil python3-fonttools imagemagick socat
  zxing-cpp-tools python3-zxing-cpp poppler-utils ghostscript
  # barcodes, pictures and metafiles
  libzint-dev zint libjpeg-dev libpng-dev libtiff-dev libgif-dev zlib1g-dev libuemf-dev
  # a real CUPS server for the print layer's tests (started by the tests, on loopback)
  cups cups-client cups-filters cups-bsd
  # formatting check of changed files
  clang-format
  # fuzzing (make fuzz) and the tests of the clang builds
  clang
  # a second user for the tests that keep users apart (newuidmap, newgidmap)
  uidmap
  # the locales and time zones the tests run under (C, Japanese, German; east and west of UTC)
  locales-all tzdata
  # fonts the tests and the editor rely on
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk fonts-dejavu-core fonts-ocr-b
)

# Benchmarks compare with other programs; only `make bench` asks for these.
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(glabels hyperfine)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests that keep users apart run code as a second user. The administrator has
# one ("nobody"); an ordinary user gets a range of subordinate ids (/etc/subuid and
# /etc/subgid, used through newuidmap in a user namespace) when it has none yet.
if [ "$(id -u)" -ne 0 ]; then
  user=$(id -un)
  has() { [ -f "$1" ] && grep -qE "^($user|$(id -u)):" "$1"; }
  if ! has /etc/subuid || ! has /etc/subgid; then
    start=$(cat /etc/subuid /etc/subgid 2>/dev/null |
            awk -F: 'BEGIN { m = 100000 } $2 + $3 > m { m = $2 + $3 } END { print m }')
    echo "Giving $user the subordinate ids $start-$((start + 65535)) for the cross-user tests"
    $SUDO usermod --add-subuids "$start-$((start + 65535))" \
                  --add-subgids "$start-$((start + 65535))" "$user"
  fi
fi
