#!/usr/bin/env bash
# The page screens, the editor, crop and signature on a 1,221-page manual, 50
# heavy vector pages, 300 photo pages and 4,250 text pages in the real
# window, each figure beside the same figure for a 3-page file: first page
# images, answers to clicks and pointer moves, memory.
#
#   bench/long_document_ui/run.sh [BUILD_DIR]
#   LONG_DOC_FILES=heavy,photo bench/long_document_ui/run.sh   # only some files
#   GDK_SCALE=2 bench/long_document_ui/run.sh [BUILD_DIR]   the same on a
#                      screen of two device pixels per CSS pixel
#
# Needs a built tree and texlive-latex-base-doc (source2e.pdf); runs under
# its own Xvfb and D-Bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export ZARVO_BINARY="$build/zarvo"
cd "$root/ui"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  npx vitest run --config ../bench/long_document_ui/vitest.config.mjs --reporter=dot
