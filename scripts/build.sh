#!/usr/bin/env bash
# Builds the interface, then the native program and its tests, into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npm run --silent build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BUILD_APP=ON -DVELMOR_BUILD_TESTS=ON \
  -DVELMOR_BUILD_BENCH=ON "$@" >/dev/null
ninja -C build
