#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the editor need.
# Idempotent: asks apt only for what is missing, and does nothing when all is there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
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
  # fonts the tests and the editor rely on
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
