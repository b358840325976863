#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, ASan, UBSan) in the sanitizer tree, build-asan/, and runs
# each for the given number of seconds (default 30) on a copy of its seed corpus, one per core at a
# time. Fails on any crash, leak or sanitizer report. Usage: tests/fuzz/run.sh [seconds] [target…];
# tests/fuzz/run.sh --build-only builds them and stops.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
seconds=${1:-30}
shift || true
build=build-asan
mkdir -p "$build"
# A configured tree is only brought up to date: its tests may be running from it meanwhile.
build_fuzzers() {
  if [ -f "$build/build.ninja" ]; then
    ninja -C "$build" ${VELMOR_JOBS:+-j"$VELMOR_JOBS"} velmor_fuzzers
  else
    VELMOR_BUILD_TARGETS=velmor_fuzzers scripts/build.sh --sanitize
  fi
}
if ! build_fuzzers >"$build/fuzz-build.log" 2>&1; then
  tail -n 40 "$build/fuzz-build.log"
  echo "fuzz: the build FAILED"
  exit 1
fi
[ $build_only -eq 0 ] || exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target is one process on one core: as many run at once as there are cores
# (VELMOR_FUZZ_JOBS to choose), each for the full time. Results are printed in target order.
fuzz_one() {
  local name=$1 work="$build/corpus/$1" log="$build/findings/$1.log"
  mkdir -p "$work" "$build/findings/$name"
  cp -n tests/fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  if "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$name/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    echo ok >"$build/findings/$name.status"
  else
    echo failed >"$build/findings/$name.status"
  fi
}
jobs=${VELMOR_FUZZ_JOBS:-$(nproc)}
for name in "${targets[@]}"; do
  rm -f "$build/findings/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait
failures=()
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  log="$build/findings/$name.log"
  echo "=== fuzz $name (${seconds}s)"
  if [ "$(cat "$build/findings/$name.status" 2>/dev/null)" != ok ]; then
    # The finding's kind first (a crash, a leak, a time-out or memory), then the log's end.
    grep -m 8 -E "ERROR:|SUMMARY:|Timeout|out-of-memory|deadly signal|runtime error" "$log" || true
    tail -n 60 "$log"
    echo "fuzz $name: FAILED (findings in $build/findings/$name/)"
    failures+=("$name")
    continue
  fi
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" || true
  echo "corpus: $(ls "$work" | wc -l) inputs"
done
if [ ${#failures[@]} -gt 0 ]; then
  echo "fuzz: FAILED for ${failures[*]}"
  exit 1
fi
