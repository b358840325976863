#!/usr/bin/env bash
# Runs the end-to-end files (all of them, or those named) against the real program. They run in
# VELMOR_E2E_LANES lanes side by side (default 1), each lane (lane.sh) on an Xvfb display and in a
# D-Bus session of its own, since the tests' real key and pointer input goes to the whole display.
# A lane takes the longest file not yet started, by the lengths in file-times (a file not listed
# there first), so the lanes end close together. Each file's output is printed whole once it ends.
# A file that fails is run once more on its own, after every lane has ended: a desktop under load
# can drop a synthetic gesture, and a second failure is what marks a fault. Every file that needed
# its second run is named at the end, so an intermittent failure stays visible.
set -uo pipefail
cd "$(dirname "$0")"
lanes=${VELMOR_E2E_LANES:-1}
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(./*.test.mjs)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "${files[@]}"; do
  seconds=$(awk -v name="$(basename "$file")" '$1 == name { print $2 }' file-times)
  echo "${seconds:-1000000} $file"
done | sort -s -k1,1nr | cut -d' ' -f2- >"$work/queue"
cp "$work/queue" "$work/all"
touch "$work/results" "$work/results-again"
in_display() { NO_AT_BRIDGE=1 xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- "$@"; }
for ((lane = 0; lane < lanes; lane++)); do
  in_display ./lane.sh "$work/queue" "$work/results" "$work/started.$lane" &
  # xvfb-run -a takes the first display number no server holds yet: the next lane starts once
  # this one's server holds its own.
  while [ ! -e "$work/started.$lane" ] && kill -0 $! 2>/dev/null; do sleep 0.1; done
done
wait
# A file with no result (its lane could not start a display) counts as failed.
passed() { grep -qxF "ok $1" "$2"; }
status=0
failed=()
while read -r file; do passed "$file" "$work/results" || failed+=("$file"); done <"$work/all"
passed_on_retry=()
for file in "${failed[@]}"; do
  echo "=== $file failed; running it once more"
  echo "$file" >"$work/queue"
  in_display ./lane.sh "$work/queue" "$work/results-again"
  if passed "$file" "$work/results-again"; then
    passed_on_retry+=("$file")
  else
    echo "e2e: $file FAILED twice"
    status=1
  fi
done
for file in "${passed_on_retry[@]}"; do echo "e2e: $file failed once and passed when run again"; done
exit $status
