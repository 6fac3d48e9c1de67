#!/usr/bin/env bash
# Sets up, builds and runs every test. Needs no display of its own: the
# tests run on a virtual X server inside a private D-Bus session with an
# unlocked keyring, as a desktop session would have.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- sh -c '
    printf "zarvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300'
