#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine lacks, and the
# packages named as arguments (for example the fuzzing compiler), in one line of output: apt's
# own goes to a log file, shown when the install fails.
set -euo pipefail

packages=(cmake g++ lld make pkg-config ccache zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libsndfile1-dev
  # The editor: PNG dumps, the font and image-set build tools, the X11 back end and its tests.
  libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libcairo2-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-cursor-dev libxcb-xinput-dev libxcb-xtest0-dev
  xvfb xauth
  # A window manager for the tests of the editor's dialogs on a managed screen.
  openbox
  # The compiler of the check that every file compiles alone (scripts/check-standalone.sh).
  clang-16 "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
log=$(mktemp "${TMPDIR:-/tmp}/setup-deps.XXXXXX.log")
echo "Installing ${missing[*]} (apt's output in $log)"
if ! { "${sudo_cmd[@]}" apt-get update -q &&
       "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } \
     >"$log" 2>&1; then
  cat "$log" >&2
  echo "Installing failed: apt's output is above and in $log" >&2
  exit 1
fi
