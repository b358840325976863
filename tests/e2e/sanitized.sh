#!/usr/bin/env bash
# Runs the end-to-end suite against the AddressSanitizer + UndefinedBehaviorSanitizer build of the
# whole program (build-asan/velmor), with GLib criticals made fatal. Any sanitizer report fails
# the run: the reports go to files (run.sh names them after the test file), so one written by a
# process the harness later stops is still seen. Leaks inside the desktop libraries are suppressed
# (lsan-app.supp); ours are not. VELMOR_E2E_LANES and file names are passed on to run.sh.
set -uo pipefail
cd "$(dirname "$0")/../.."
binary=${VELMOR_BINARY:-$PWD/build-asan/velmor}
[ -x "$binary" ] || { echo "no sanitizer build at $binary"; exit 1; }
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export VELMOR_BINARY=$binary G_DEBUG=fatal-criticals E2E_REPORTS=$reports
export ASAN_OPTIONS="detect_leaks=1:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/e2e/lsan-app.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
tests/e2e/run.sh "$@"
status=$?
# GLib leaks its first quark table on purpose when the table grows (16 KiB, allocated by its own
# constructor). GLib has no frame pointers, so the stack ends at g_malloc and no suppression can
# name it: that one report is recognised by its whole shape instead, and only when it is alone.
glib_quark_table() {
  [ "$(grep -c 'leak of' "$1")" -eq 1 ] &&
    grep -q '^Direct leak of 16384 byte(s) in 1 object(s) allocated from:$' "$1" &&
    [ "$(grep -cE '^ +#[0-9]+ ' "$1")" -eq 2 ] &&
    grep -qE '^ +#1 0x[0-9a-f]+ in g_malloc ' "$1" &&
    grep -q 'SUMMARY: AddressSanitizer: 16384 byte(s) leaked in 1 allocation(s).' "$1"
}
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  if glib_quark_table "$report"; then
    echo "=== $(basename "$report"): GLib's first quark table (let through)"
    continue
  fi
  echo "=== sanitizer report $(basename "$report")"
  cat "$report"
  status=1
done
exit $status
