#!/usr/bin/env bash
# Starts the program on the test display, waits for its main window, closes it
# as a user would and checks that the program quit cleanly.
set -u
app=$1
here=$(dirname "$0")
home=$(mktemp -d)
holder=
trap 'rm -rf "$home"; [ -n "$holder" ] && kill "$holder" 2>/dev/null' EXIT
# KOBU_SECOND_INSTANCE: a copy of the program started by a parallel test holds
# the single-instance lock, and without it this start would end at once.
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_NO_INPUT=1 KOBU_UPDATE_URL="$home/no-update-feed.json" KOBU_SECOND_INSTANCE=1

coproc HOLD { exec python3 "$here/close_window.py" --prepare; }
holder=$HOLD_PID
read -r -t 10 ready <&"${HOLD[0]}" || { echo "no test display"; exit 1; }
"$app" &
pid=$!
log="$XDG_CONFIG_HOME/Kobu Studio/diagnostics.log"
# Close only once the program says its window painted: a close request sent
# during a slow start-up can sit unread in the display queue.
for _ in $(seq 1 600); do
  grep -q "window: first paint, ready" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "window: first paint, ready" "$log" 2>/dev/null; then
  echo "the program never said its window was ready"
  kill "$pid" 2>/dev/null
  exit 1
fi
if ! python3 "$here/close_window.py" "Kobu Studio" 30; then
  echo "no window titled Kobu Studio appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not quit after its window was closed"
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
cat "$log"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; exit 1; }
# The main component says goodbye before the host does.
[ "$(grep -n "quit: window closed, sentinel cleared" "$log" | cut -d: -f1)" -lt \
  "$(grep -n "quit: device closed, shutdown complete" "$log" | cut -d: -f1)" ] || { echo "shut-down out of order"; exit 1; }
