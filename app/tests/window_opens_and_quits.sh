#!/usr/bin/env bash
# Starts the program on the test display, waits for its main window, closes it
# as a user would and checks that the program quit cleanly. Another program
# titled "Kobu Studio" is on the display all along (the scripts run side by
# side, each with its own copy of the program): the close goes to this
# script's program only, and the other is never asked.
set -u
source "$(dirname "$0")/app_common.sh"
python3 "$here/close_window.py" --decoy "Kobu Studio" >"$home/decoy.txt" &
decoy=$!
trap 'rm -rf "$home"; kill "$holder" "$decoy" 2>/dev/null' EXIT
for _ in $(seq 1 100); do grep -q ready "$home/decoy.txt" && break; sleep 0.1; done
grep -q ready "$home/decoy.txt" || { echo "the other window never showed"; exit 1; }
"$app" &
pid=$!
wait_ready
if ! python3 "$here/close_window.py" --pid "$pid" "Kobu Studio" 30; then
  echo "no window of the program titled Kobu Studio appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
wait_end "after its window was closed"
cat "$log"
kill -0 "$decoy" 2>/dev/null || { cat "$home/decoy.txt"; echo "the other program's window was closed"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; exit 1; }
# The main component says goodbye before the host does.
[ "$(grep -n "quit: window closed, sentinel cleared" "$log" | cut -d: -f1)" -lt \
  "$(grep -n "quit: device closed, shutdown complete" "$log" | cut -d: -f1)" ] || { echo "shut-down out of order"; exit 1; }
