#!/usr/bin/env bash
# Starts the program on the test display, waits for its main window, closes it
# as a user would and checks that the program quit cleanly.
set -u
source "$(dirname "$0")/app_common.sh"
"$app" &
pid=$!
wait_ready
if ! python3 "$here/close_window.py" "Kobu Studio" 30; then
  echo "no window titled Kobu Studio appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
wait_end "after its window was closed"
cat "$log"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; exit 1; }
# The main component says goodbye before the host does.
[ "$(grep -n "quit: window closed, sentinel cleared" "$log" | cut -d: -f1)" -lt \
  "$(grep -n "quit: device closed, shutdown complete" "$log" | cut -d: -f1)" ] || { echo "shut-down out of order"; exit 1; }
