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
  local name=$1 status=$2 seconds=$3 log=$4 cpu=$5
  if [ "$status" -eq 0 ]; then
    results+=("$name: ok (${seconds}s, ${cpu}s of processor time)")
  else
    results+=("$name: FAILED")
    failed_logs+=("$name:$log")
    failed=1
  fi
}
# `launch F [A…]`: runs the step F (a function) in the background once the steps A have ended
# (whether they passed or not), its output into a file. `show F` waits for F and prints its
# output whole; the steps are shown in the order written, so the log reads as if they ran in turn.
launch() {
  local f=$1; shift
  (
    for after in "$@"; do
      until [ -f "$logs/$after.status" ]; do sleep 1; done
    done
    start=$SECONDS
    "$f" >"$logs/$f.log" 2>&1
    status=$?
    # The processor time of the step's processes, to tell how much of its time it waits.
    times >"$logs/$f.times"
    cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$logs/$f.times")
    echo "$status $((SECONDS - start)) $cpu" >"$logs/$f.status.new"
    mv "$logs/$f.status.new" "$logs/$f.status"
  ) &
}
show() {
  local f=$1 status=1 seconds=0 cpu=0
  until [ -f "$logs/$f.status" ]; do sleep 1; done
  read -r status seconds cpu <"$logs/$f.status"
  echo "=== $(step_name "$f")"
  cat "$logs/$f.log"
  record "$(step_name "$f")" "$status" "$seconds" "$logs/$f.log" "$cpu"
}

cores=$(nproc)
# The builds and native tests would keep every core busy on their own; they run niced, so the
# end-to-end lanes beside them keep the pace of their gestures and waits and the builds take
# whatever the lanes leave. The builds run one after the other, so no two of them fill memory.
# Below four cores a build beside a suite takes the lowest priority: one build fills the cores.
build_nice=10
[ "$cores" -lt 4 ] && build_nice=19
batch() { nice -n "$build_nice" "$@"; }
sanitized_jobs=$cores
[ "$cores" -ge 4 ] && sanitized_jobs=$((cores - 2))
# One end-to-end lane (a display, the program, its web process and the driver) per three cores.
e2e_lanes=$(((cores + 1) / 3))
[ "$e2e_lanes" -ge 1 ] || e2e_lanes=1

# The steps. The plain build skips the type check the interface step makes, and keeps line
# tables only: full debug information buys nothing here and makes linking slow. Each build makes
# the program first, so its end-to-end suite starts while the tests are compiled.
interface_typecheck() { (cd ui && npx tsc --noEmit -p tsconfig.json); }
interface_tests() { (cd ui && npx vitest run); }
build() {
  VELMOR_UI_TYPECHECKED=1 VELMOR_BUILD_TARGETS="velmor velmor-update-test" \
    batch scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
}
build_tests() { batch ninja -C build; }
native_tests() { batch ctest --test-dir build --output-on-failure -j"$cores"; }
# One sanitizer build, the program included (tests/e2e/sanitized.sh runs the end-to-end suite on
# it). -O1 keeps the stacks readable at a fraction of -O0's running time.
build_sanitized() { VELMOR_JOBS=$sanitized_jobs VELMOR_BUILD_TARGETS=velmor batch scripts/build.sh --sanitize; }
native_tests_sanitized() {
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/native/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    batch ctest --test-dir build-asan --output-on-failure -j"$sanitized_jobs"
}
# The sanitizer tree's last build makes its tests and the libFuzzer targets, which link its core.
build_sanitized_tests() { batch ninja -C build-asan -j"$sanitized_jobs"; }
fuzzing() { VELMOR_FUZZ_JOBS=$sanitized_jobs tests/fuzz/run.sh 15; }
end_to_end() { VELMOR_E2E_LANES=$e2e_lanes tests/e2e/run.sh; }
# The same suite on the sanitizer build: any AddressSanitizer, UndefinedBehaviorSanitizer or
# leak report, or a GLib critical, fails it.
end_to_end_sanitized() { VELMOR_E2E_LANES=$e2e_lanes tests/e2e/sanitized.sh; }
step_name() {
  case $1 in
    interface_typecheck) echo "interface typecheck" ;;
    interface_tests) echo "interface tests" ;;
    build) echo "build (interface, program)" ;;
    build_tests) echo "build (native tests, benchmarks)" ;;
    native_tests) echo "native tests" ;;
    build_sanitized) echo "build (ASan+UBSan program)" ;;
    build_sanitized_tests) echo "build (ASan+UBSan native tests, fuzz targets)" ;;
    native_tests_sanitized) echo "native tests (ASan+UBSan)" ;;
    fuzzing) echo "fuzzing (15 s per target)" ;;
    end_to_end) echo "end to end" ;;
    end_to_end_sanitized) echo "end to end (ASan+UBSan)" ;;
  esac
}

if [ "$cores" -ge 4 ]; then
  # The longest line goes first: the sanitizer program, then its end-to-end suite beside the
  # sanitizer tests' and fuzz targets' build and the sanitizer tests. The plain end-to-end suite
  # starts with the program, the plain tests' build once the sanitizer builds are done. The fuzzers
  # (at full priority) run once no build and no end-to-end suite is left, so they never take the
  # processor from the suites' gestures.
  launch interface_typecheck
  launch interface_tests interface_typecheck
  launch build
  launch end_to_end build
  launch build_sanitized build
  launch end_to_end_sanitized build_sanitized
  launch build_sanitized_tests build_sanitized
  launch native_tests_sanitized build_sanitized_tests
  launch build_tests build_sanitized_tests
  launch native_tests build_tests
  launch fuzzing build_tests end_to_end end_to_end_sanitized
else
  # One build and one end-to-end suite at a time, and nothing else beside them: a suite mostly
  # waits on its gestures and the program, and the build beside it takes what it leaves. The
  # rest, which keeps the cores busy, runs in turn.
  launch interface_typecheck
  launch interface_tests interface_typecheck
  launch build interface_tests
  launch end_to_end build
  launch build_sanitized build
  launch end_to_end_sanitized build_sanitized end_to_end
  launch build_sanitized_tests build_sanitized
  launch native_tests_sanitized build_sanitized_tests end_to_end_sanitized
  launch build_tests native_tests_sanitized
  launch native_tests build_tests
  launch fuzzing native_tests
fi
steps=(interface_typecheck interface_tests build build_tests native_tests build_sanitized build_sanitized_tests
  native_tests_sanitized fuzzing end_to_end end_to_end_sanitized)
for f in "${steps[@]}"; do show "$f"; done
wait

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
