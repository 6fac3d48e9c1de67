#!/usr/bin/env bash
# Sets up, builds and runs every test. Needs no display of its own: the
# tests run on a virtual X server inside a private D-Bus session with a
# fresh, unlocked keyring (in a throw-away data folder, so the user's own
# keyrings are neither used nor touched), as a desktop session would have.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT
XDG_DATA_HOME="$data_home" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- sh -c '
    printf "zarvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300'
