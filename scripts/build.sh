#!/usr/bin/env bash
# Builds the interface, then the native program and its tests, into build/. With --sanitize:
# the same under AddressSanitizer and UndefinedBehaviorSanitizer with clang (-O1, line tables, no
# benchmarks, the libFuzzer targets too) into build-asan/, from the interface build already in
# dist/. Further arguments go to cmake; VELMOR_BUILD_TARGETS names the targets to build (all by
# default).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then sanitize=1; shift; fi
# VELMOR_UI_TYPECHECKED=1: the caller type-checks the interface itself (scripts/test.sh).
if [ $sanitize -eq 0 ]; then
  if [ "${VELMOR_UI_TYPECHECKED:-0}" = 1 ]; then (cd ui && npx vite build); else (cd ui && npm run --silent build); fi
fi
# ccache, when present, lets several checkouts of the tree share their compiled objects.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
fi
if [ $sanitize -eq 1 ]; then
  # clang, so the libFuzzer targets share this tree's objects (line tables are all a report reads).
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DVELMOR_SANITIZE=ON -DVELMOR_BUILD_FUZZ=ON \
    -DVELMOR_BUILD_APP=ON -DVELMOR_BUILD_TESTS=ON -DVELMOR_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
  exec ninja -C build-asan ${VELMOR_JOBS:+-j"$VELMOR_JOBS"} ${VELMOR_BUILD_TARGETS:-}
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_BUILD_APP=ON -DVELMOR_BUILD_TESTS=ON -DVELMOR_UPDATER_TEST_FEED=ON \
  -DVELMOR_BUILD_BENCH=ON "${launcher[@]}" "$@" >/dev/null
ninja -C build ${VELMOR_JOBS:+-j"$VELMOR_JOBS"} ${VELMOR_BUILD_TARGETS:-}
