#!/usr/bin/env bash
# The window under heavy page-image traffic, for a long time, on a machine
# whose every core is kept busy: two windows side by side (one and two
# device pixels per CSS pixel) scroll long page grids, jump between the
# page screens and ask for page images and cancel them, while the bench's
# own busy loops (several per core, at normal priority) take the cores.
# Counts the program's deaths (each one's core file is kept, when the
# system writes them to the working folder) and reads the kernel log.
#
#   bench/window_soak/run.sh [BUILD_DIR]
#   SOAK_MINUTES=15        how long each window is driven (default 15)
#   SOAK_BUSY_PER_CORE=3   busy loops per core (default 3)
#   SOAK_RATIOS=1,2        the windows' pixel ratios (default 1,2)
#   ZARVO_BINARY=PATH      another build of the program
#
# Needs a built tree, texlive-latex-base-doc (source2e.pdf) and the long
# document bench's photo file (made on first use, see
# bench/long_document_ui/make_files.py); runs under its own Xvfb and D-Bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export ZARVO_BINARY="${ZARVO_BINARY:-$build/zarvo}"
ulimit -c unlimited || true
cd "$root/ui"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  npx vitest run --config ../bench/window_soak/vitest.config.mjs --reporter=verbose
