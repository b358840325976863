#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: interface, native (plain and
# under sanitizers) and end to end against the real program under Xvfb. Ends with a summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-tests || { echo "SUMMARY: FAILED (installing dependencies)"; exit 1; }

results=()
failed=0
logs=$(mktemp -d)
failed_logs=()
# Each step's output also goes to a file, so the end of a failed step can be shown again beside
# the summary, where a long run's output is read first.
step() {
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS log="$logs/${#results[@]}.log"
  if "$@" 2>&1 | tee "$log"; [ "${PIPESTATUS[0]}" -eq 0 ]; then
    results+=("$name: ok ($((SECONDS - start))s)")
  else
    results+=("$name: FAILED")
    failed_logs+=("$name:$log")
    failed=1
  fi
}

step "interface typecheck" bash -c "cd ui && npx tsc --noEmit -p tsconfig.json"
step "interface tests" bash -c "cd ui && npx vitest run"
step "build" scripts/build.sh
step "native tests" ctest --test-dir build --output-on-failure -j2
# One sanitizer build, the program included (tests/e2e/sanitized.sh runs the end-to-end suite on
# it). -O1 keeps the stacks readable at a fraction of -O0's running time.
step "build (ASan+UBSan)" scripts/build.sh --sanitize
step "native tests (ASan+UBSan)" env ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/native/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j2
step "fuzzing (15 s per target)" tests/fuzz/run.sh 15
step "end to end" bash -c "NO_AT_BRIDGE=1 xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- tests/e2e/run.sh"
# The same suite on the sanitizer build: any AddressSanitizer, UndefinedBehaviorSanitizer or
# leak report, or a GLib critical, fails it.
step "end to end (ASan+UBSan)" tests/e2e/sanitized.sh

for entry in "${failed_logs[@]}"; do
  echo
  echo "--- the end of the failed step \"${entry%%:*}\":"
  tail -n 40 "${entry#*:}"
done
rm -rf "$logs"
echo
for r in "${results[@]}"; do echo "  $r"; done
if [ $failed -eq 0 ]; then echo "SUMMARY: all ${#results[@]} test steps passed"; else echo "SUMMARY: FAILED"; fi
exit $failed
