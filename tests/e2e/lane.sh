#!/usr/bin/env bash
# One lane of run.sh, inside its own display and D-Bus session: takes the first file left in the
# queue until none is left, runs it, prints its output whole once it has ended and adds "ok file"
# or "failed file" to the results. With E2E_REPORTS set, the sanitizer reports of a file's run
# are named after it. `started`, when given, is created first: the display is up by then.
# Usage: tests/e2e/lane.sh queue results [started]
set -uo pipefail
cd "$(dirname "$0")"
queue=$1 results=$2
[ -z "${3:-}" ] || touch "$3"
take() { flock "$queue.lock" sh -c 'head -n 1 "$1" && sed -i 1d "$1"' _ "$queue"; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A file whose run hangs (a gesture the desktop never delivers, a web view that stops answering)
# fails after this long instead of holding the lane for good.
limit=${VELMOR_E2E_FILE_TIMEOUT:-900}
run_file() { timeout -k 20 "$limit" node --test --test-concurrency=1 "$1"; }
while file=$(take) && [ -n "$file" ]; do
  name=$(basename "$file" .test.mjs)
  start=$SECONDS
  if [ -n "${E2E_REPORTS:-}" ]; then
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:log_path=$E2E_REPORTS/$name--asan" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:log_path=$E2E_REPORTS/$name--ubsan" \
      run_file "$file" >"$log" 2>&1
  else
    run_file "$file" >"$log" 2>&1
  fi
  status=$?
  [ $status -ne 124 ] && [ $status -ne 137 ] || echo "e2e: $file did not end within $limit s" >>"$log"
  {
    flock 9
    cat "$log"
    echo "e2e: $file took $((SECONDS - start)) s"
    if [ $status -eq 0 ]; then echo "ok $file"; else echo "failed $file"; fi >>"$results"
  } 9>>"$queue.print"
done
