#!/usr/bin/env bash
# Sets up, builds and makes the Debian package build/zarvo_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
cpack -G DEB
