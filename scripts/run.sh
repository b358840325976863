#!/usr/bin/env bash
# Installs what is missing, builds Velmor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF
exec ./build/velmor "$@"
