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
# A leak whose every stack ends at g_malloc cannot be told apart from GLib's own (LeakSanitizer
# merges leaks of one stack, so the quark table can come with others): its file is run again
# with full stacks, which the suppressions can name, and the second run's reports decide.
only_glib_stacks() {
  [ "$(grep -cE '^ +#[0-9]+ ' "$1")" -eq $((2 * $(grep -c 'leak of' "$1"))) ] &&
    [ "$(grep -cE '^ +#1 0x[0-9a-f]+ in g_malloc ' "$1")" -eq "$(grep -c 'leak of' "$1")" ] &&
    ! grep -q 'runtime error' "$1"
}
check_reports() {
  local unclear=()
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    if glib_quark_table "$report"; then
      echo "=== $(basename "$report"): GLib's first quark table (let through)"
      continue
    fi
    if [ "${1:-}" = first ] && only_glib_stacks "$report"; then
      echo "=== $(basename "$report"): leaks with GLib-only stacks; its file runs again with full stacks"
      cat "$report"
      unclear+=("./$(basename "$report" | sed 's/--.*//').test.mjs")
      continue
    fi
    echo "=== sanitizer report $(basename "$report")"
    cat "$report"
    status=1
  done
  rerun=($(printf '%s\n' "${unclear[@]}" | sort -u))
}
rerun=()
check_reports first
if [ ${#rerun[@]} -gt 0 ]; then
  rm -rf "${reports:?}"/*
  ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" tests/e2e/run.sh "${rerun[@]}" || status=1
  check_reports
fi
exit $status
