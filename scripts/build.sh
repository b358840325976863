#!/usr/bin/env bash
# Builds the interface, then the native program and its tests, into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npm run --silent build)
# ccache, when present, lets several checkouts of the tree share their compiled objects.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BUILD_APP=ON -DVELMOR_BUILD_TESTS=ON \
  -DVELMOR_BUILD_BENCH=ON "${launcher[@]}" "$@" >/dev/null
ninja -C build ${VELMOR_JOBS:+-j"$VELMOR_JOBS"}
