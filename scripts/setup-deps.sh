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

# A fresh machine runs its daily package update soon after boot, and that holds apt's locks:
# apt waits for them (up to half an hour) rather than fail, and the wait is said once.
lock_wait=1800
told_waiting=false
apt() {
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=$lock_wait "$@" >>"$log" 2>&1 &
  local apt_pid=$!
  while kill -0 "$apt_pid" 2>/dev/null; do
    if ! $told_waiting && grep -q 'Could not get lock\|Waiting for cache lock' "$log"; then
      echo "Waiting for another package manager to finish (it holds apt's lock) ..."
      told_waiting=true
    fi
    sleep 1
  done
  wait "$apt_pid"
}
# The update's own lock is not covered by apt's wait everywhere: it is tried again while it is busy.
update() {
  local deadline=$((SECONDS + lock_wait))
  until apt update; do
    grep -q '^E: Could not get lock' "$log" && ((SECONDS < deadline)) || return 1
    : >"$log"
    sleep 5
  done
}

echo "Installing ${missing[*]} (apt's output in $log)"
if ! { update && apt install -y "${missing[@]}"; }; then
  cat "$log" >&2
  echo "Installing failed: apt's output is above and in $log" >&2
  exit 1
fi
