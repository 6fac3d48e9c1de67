#!/usr/bin/env bash
# The first page image of the page grid, crop, signature and the editor on
# the 1,221-page manual and the 300-photo file, each run in a freshly started
# program (no helper warm from an earlier run), at one and two device pixels
# per CSS pixel side by side, while the bench's own busy loops keep the cores
# busy at normal priority.
#
#   bench/first_images/run.sh [BUILD_DIR]
#   FIRST_IMAGES_RUNS=20        runs of each file at each ratio (default 20)
#   FIRST_IMAGES_BUSY_LOOPS=8   busy loops (default one per core; 0 for a quiet machine)
#   FIRST_IMAGES_RATIOS=1,2     pixel ratios (default 1,2)
#   FIRST_IMAGES_FILES=photos   files (default source2e,photos: the manual, the 300-photo file)
#   ZARVO_BINARY=PATH           another build of the program
#
# Needs a built tree, texlive-latex-base-doc (source2e.pdf) and the long
# document bench's photo file (made on first use); runs under its own Xvfb
# and D-Bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export ZARVO_BINARY="${ZARVO_BINARY:-$build/zarvo}"
cd "$root/ui"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  npx vitest run --config ../bench/first_images/vitest.config.mjs --reporter=dot
