#!/usr/bin/env bash
# A long document in the real window, beside a 3-page file: time until the
# first page images show on the page grid, editor, crop and signature screens
# (and the page count in the header), latency of clicks, marks and drawing,
# memory of the program and its web process, and the native page-image
# command on every page.
#
#   bench/long_document_window/run.sh [BUILD_DIR]
#
# Needs a built tree; runs under its own Xvfb and D-Bus. The long document is
# source2e.pdf of Debian's texlive-latex-base-doc, installed when missing.
# ZARVO_BENCH_WAIT_MS bounds each wait (default 300000);
# ZARVO_BENCH_SKIP_NATIVE=1 leaves out the native part.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
manual=/usr/share/doc/texlive-doc/latex/base/source2e.pdf
if [ ! -f "$manual" ] && [ ! -f "$manual.gz" ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y texlive-latex-base-doc
fi
export ZARVO_BINARY="$build/zarvo"
export ZARVO_INVOKE="$build/zarvo-invoke"
export ZARVO_MANUAL="$manual"
cd "$root/ui"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  npx vitest run --config ../bench/long_document_window/vitest.config.mjs --reporter=dot
