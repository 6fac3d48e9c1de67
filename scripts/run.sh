#!/usr/bin/env bash
# Sets up, builds the program (not the tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh zarvo
exec build/zarvo
