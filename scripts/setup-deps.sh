#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine lacks, and the
# packages named as arguments (for example the fuzzing compiler).
set -euo pipefail

packages=(cmake g++ make pkg-config zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libsndfile1-dev
  # The editor: PNG dumps, the font and image-set build tools, the X11 back end and its tests.
  libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libcairo2-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-cursor-dev libxcb-xtest0-dev
  xvfb xauth "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
