#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quaddle need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang pkg-config clang-format
  qt6-base-dev qt6-svg-dev libgl-dev
  libemf2svg-dev libwmf-dev
  # tests
  libgtest-dev libgmock-dev libclang-rt-14-dev
  lame sox
  xvfb xauth openbox xdotool x11-utils
  # the application's own run time
  qt6-qpa-plugins libqt6svg6
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
