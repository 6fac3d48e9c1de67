#!/usr/bin/env bash
# Sets up, builds the program and makes the Debian package
# build/zarvo_VERSION-REVISION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh zarvo
cd build
cpack -G DEB
