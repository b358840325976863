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
record() {
  local name=$1 status=$2 seconds=$3 log=$4
  if [ "$status" -eq 0 ]; then
    results+=("$name: ok (${seconds}s)")
  else
    results+=("$name: FAILED")
    failed_logs+=("$name:$log")
    failed=1
  fi
}
# Each step's output also goes to a file, so the end of a failed step can be shown again beside
# the summary, where a long run's output is read first.
step() {
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS log="$logs/${#results[@]}.log"
  "$@" 2>&1 | tee "$log"
  record "$name" "${PIPESTATUS[0]}" $((SECONDS - start)) "$log"
}
# Two lines of steps side by side: `together A1 A2 -- B1 B2`, each Xn the name of a function run
# as one step. Each line runs its steps in turn; both lines' output is shown once both have ended,
# step by step in the order written, with each step's own time. With fewer than four cores the
# lines run one after the other instead: there the builds keep every core busy on their own.
together() {
  local first=() second=() side=first
  for f in "$@"; do
    if [ "$f" = -- ]; then side=second; elif [ $side = first ]; then first+=("$f"); else second+=("$f"); fi
  done
  if [ "$cores" -lt 4 ]; then
    for f in "${first[@]}" "${second[@]}"; do step "$(step_name "$f")" "$f"; done
    return
  fi
  local base=${#results[@]}
  run_line() {
    local i=$1; shift
    for f in "$@"; do
      local start=$SECONDS log="$logs/$base.$i.log"
      "$f" >"$log" 2>&1
      echo "$? $((SECONDS - start))" >"$log.status"
      i=$((i + 1))
    done
  }
  run_line 0 "${first[@]}" &
  run_line ${#first[@]} "${second[@]}" &
  wait
  local i=0
  for f in "${first[@]}" "${second[@]}"; do
    local log="$logs/$base.$i.log" status=1 seconds=0
    echo "=== $(step_name "$f")"
    cat "$log"
    [ -f "$log.status" ] && read -r status seconds <"$log.status"
    record "$(step_name "$f")" "$status" "$seconds" "$log"
    i=$((i + 1))
  done
}

cores=$(nproc)
# Beside the end-to-end suite the sanitizer steps leave it two cores, so its gestures and waits
# keep their pace.
sanitized_jobs=$cores
[ "$cores" -ge 4 ] && sanitized_jobs=$((cores - 2))

# The steps. The plain build skips the type check the interface step makes, and keeps line
# tables only: full debug information buys nothing here and makes linking slow.
interface_typecheck() { (cd ui && npx tsc --noEmit -p tsconfig.json); }
interface_tests() { (cd ui && npx vitest run); }
build() { VELMOR_UI_TYPECHECKED=1 scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"; }
native_tests() { ctest --test-dir build --output-on-failure -j"$cores"; }
# One sanitizer build, the program included (tests/e2e/sanitized.sh runs the end-to-end suite on
# it). -O1 keeps the stacks readable at a fraction of -O0's running time.
build_sanitized() { VELMOR_JOBS=$sanitized_jobs scripts/build.sh --sanitize; }
native_tests_sanitized() {
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/native/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$sanitized_jobs"
}
fuzzing() { VELMOR_JOBS=$sanitized_jobs VELMOR_FUZZ_JOBS=$sanitized_jobs tests/fuzz/run.sh 15; }
end_to_end() { NO_AT_BRIDGE=1 xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- tests/e2e/run.sh; }
# The same suite on the sanitizer build: any AddressSanitizer, UndefinedBehaviorSanitizer or
# leak report, or a GLib critical, fails it.
end_to_end_sanitized() { tests/e2e/sanitized.sh; }
step_name() {
  case $1 in
    interface_typecheck) echo "interface typecheck" ;;
    interface_tests) echo "interface tests" ;;
    build) echo "build" ;;
    native_tests) echo "native tests" ;;
    build_sanitized) echo "build (ASan+UBSan)" ;;
    native_tests_sanitized) echo "native tests (ASan+UBSan)" ;;
    fuzzing) echo "fuzzing (build, 15 s per target)" ;;
    end_to_end) echo "end to end" ;;
    end_to_end_sanitized) echo "end to end (ASan+UBSan)" ;;
  esac
}

together interface_typecheck interface_tests -- build native_tests
together build_sanitized native_tests_sanitized fuzzing -- end_to_end
step "$(step_name end_to_end_sanitized)" end_to_end_sanitized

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
