#!/usr/bin/env bash
# The long crash loop: the vault's commands (saves, trash, restore, moves between folders, order
# writes, folder renames, start-up upkeep) killed with SIGKILL N times (default 1,000), each kill
# followed by the checks and the next start's upkeep; a third as many kills while keeping the
# other version of a conflict and while importing another vault; and M kills (default 300) of
# saves, image imports and exports running while sync is turned on and off, each followed by the
# next start's choice of vault. Prints the kills, corrupt files, lost pages, lost answered saves,
# changes and images; fails on any. Needs a build (scripts/build.sh).
# Usage: tests/crash/kill_loop.sh [kills] [switch kills]
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=${VELMOR_TESTS:-build/tests/native/velmor_tests}
if [ ! -x "$binary" ]; then
  echo "no test binary at $binary: run scripts/build.sh first" >&2
  exit 1
fi
VELMOR_CRASH_ROUNDS=${1:-1000} VELMOR_SWITCH_CRASH_ROUNDS=${2:-300} "$binary" --gtest_filter='CommandCrashSafety.*' \
  --gtest_brief=1 2>/dev/null | grep -E "^crash loop|^switch crash loop|^conflict and import kills|Failure|FAILED|seed" || true
exit "${PIPESTATUS[0]}"
