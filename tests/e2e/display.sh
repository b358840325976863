#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb, 1280x900) inside a D-Bus session of its own, so
# several of these can run side by side. Xvfb picks a free display number itself (-displayfd):
# display numbers chosen from outside race when several servers start at once.
# Usage: tests/e2e/display.sh command [argument…]
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
until grep -q '^[0-9]' "$dir/display" 2>/dev/null; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "display.sh: Xvfb did not start"
    cat "$dir/xvfb.log"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$dir/display") NO_AT_BRIDGE=1 dbus-run-session -- "$@"
