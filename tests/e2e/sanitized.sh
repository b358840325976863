#!/usr/bin/env bash
# Runs the end-to-end suite against the AddressSanitizer + UndefinedBehaviorSanitizer build of the
# whole program (build-asan/velmor), with GLib criticals made fatal. Any sanitizer report fails
# the run: the reports go to files, so one written by a process the harness later stops is
# still seen. Leaks inside the desktop libraries are suppressed (lsan-app.supp); ours are not.
set -uo pipefail
cd "$(dirname "$0")/../.."
binary=${VELMOR_BINARY:-$PWD/build-asan/velmor}
[ -x "$binary" ] || { echo "no sanitizer build at $binary"; exit 1; }
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export VELMOR_BINARY=$binary G_DEBUG=fatal-criticals E2E_REPORTS=$reports
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/e2e/lsan-app.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
NO_AT_BRIDGE=1 xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- tests/e2e/run.sh
status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "=== sanitizer report $(basename "$report")"
    cat "$report"
  done
  status=1
fi
exit $status
