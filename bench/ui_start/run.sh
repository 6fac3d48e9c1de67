#!/usr/bin/env bash
# Start-up and screen-switch times of the real window, and the sizes of the
# front end's main script and style sheet.
#
#   bench/ui_start/run.sh [BUILD_DIR] [RUNS]
#
# Needs a built tree (scripts/build.sh); runs under its own Xvfb and D-Bus.
# ZARVO_BENCH_SKIP_START=1 measures one start of each only (quick switch runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export ZARVO_BINARY="$build/zarvo"
export ZARVO_HOST_TEST_BINARY="$build/tests/host/zarvo-host-test"
export ZARVO_BENCH_RUNS="${2:-7}"
export ZARVO_UI_DIST="$root/ui/dist"
cd "$root/ui"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  npx vitest run --config ../bench/ui_start/vitest.config.mjs --reporter=dot
