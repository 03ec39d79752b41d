#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs to build, run and test.
# Idempotent: asks apt only for what is missing and updates the package
# lists at most once, and only when something must be installed. Extra
# package names given as arguments are installed too (scripts/build-deb.sh
# adds what packaging needs).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-multimedia-dev qt6-svg-dev
  qtkeychain-qt6-dev libqt6svg6 qt6-image-formats-plugins libqt6opengl6-dev
  libgl-dev libegl-dev libxkbcommon-dev libvulkan-dev
  libssl-dev libjpeg-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dante-server dbus-daemon dbus-x11 gnome-keyring libglib2.0-bin python3
  poppler-utils
  clang libclang-rt-14-dev clang-format
  fonts-dejavu-core qt6-translations-l10n
  desktop-file-utils appstream
)
PACKAGES+=("$@")
# Reference programs the benchmarks and PGN checks compare against.
if [[ "${QV_WITH_REFERENCE_TOOLS:-1}" == 1 ]]; then
  PACKAGES+=(stockfish pgn-extract)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
