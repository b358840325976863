#!/usr/bin/env bash
# Runs every end-to-end file against the real program (inside Xvfb and a D-Bus session, which
# the caller provides). A file that fails is run once more on its own: a desktop under load can
# drop a synthetic gesture, and a second failure is what marks a fault. Every file that needed
# its second run is named at the end, so an intermittent failure stays visible.
set -uo pipefail
cd "$(dirname "$0")"
failed=()
# Sanitizer reports (tests/e2e/sanitized.sh) are named after the file whose run wrote them.
tag_reports() {
  [ -n "${E2E_REPORTS:-}" ] || return 0
  local report
  for report in "$E2E_REPORTS"/asan.* "$E2E_REPORTS"/ubsan.*; do
    [ -e "$report" ] && mv "$report" "$E2E_REPORTS/$(basename "$1" .test.mjs)--$(basename "$report")"
  done
  return 0
}
for file in ./*.test.mjs; do
  node --test --test-concurrency=1 "$file" || failed+=("$file")
  tag_reports "$file"
done
status=0
passed_on_retry=()
for file in "${failed[@]}"; do
  echo "=== $file failed; running it once more"
  node --test --test-concurrency=1 "$file"
  rerun=$?
  tag_reports "$file"
  if [ $rerun -eq 0 ]; then
    passed_on_retry+=("$file")
  else
    echo "e2e: $file FAILED twice"
    status=1
  fi
done
for file in "${passed_on_retry[@]}"; do echo "e2e: $file failed once and passed when run again"; done
exit $status
