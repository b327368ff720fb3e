#!/usr/bin/env bash
# One open program per user. Beside the open program a dry run runs whole as
# a process of its own; a second start of the same user prints one line,
# ends with status 0 and the open copy brings its window to the front; a
# start of another user (another runtime folder and home) opens its own.
set -u
source "$(dirname "$0")/app_common.sh"
# This script is the users: each has a runtime folder of its own for the lock.
unset KOBU_SECOND_INSTANCE
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
other=$home/other
mkdir -p "$other/run" && chmod 700 "$other/run"
opid=
trap 'rm -rf "$home"; kill "$holder" $pid $opid 2>/dev/null' EXIT

"$app" >"$home/first.txt" 2>&1 &
pid=$!
wait_ready
[ -S "$XDG_RUNTIME_DIR/kobu-studio.socket" ] || { echo "the open program does not listen in the user's runtime folder"; exit 1; }

KOBU_AI_DRY=1 timeout 60 "$app" >"$home/dry.txt" 2>/dev/null
dry=$?
case $dry in
  0) tail -n 1 "$home/dry.txt" | grep -qx '===== done =====' || { echo "the dry run ended 0 without its done line"; exit 1; } ;;
  3) grep -q '^===== FALLBACK: ' "$home/dry.txt" || { echo "the dry run ended 3 without its fallback line"; exit 1; } ;;
  *) echo "the dry run beside the open program ended with $dry:"; head -c 400 "$home/dry.txt"; exit 1 ;;
esac
head -n 1 "$home/dry.txt" | grep -q '^KOBU_AI_DRY' || { echo "the dry run printed no opening line"; exit 1; }

timeout 30 "$app" >"$home/second.txt" 2>"$home/second.err"
second=$?
cat "$home/second.txt"
[ "$second" -eq 0 ] || { echo "the second start ended with $second"; cat "$home/second.err"; exit 1; }
[ "$(wc -l <"$home/second.txt")" -eq 1 ] || { echo "the second start printed more than one line"; exit 1; }
grep -qx "Kobu Studio is already open for this user: its window was brought to the front." "$home/second.txt" \
  || { echo "the second start did not say it handed over"; exit 1; }
for _ in $(seq 1 100); do grep -q "start: another start of the program handed over" "$log" && break; sleep 0.1; done
grep -q "start: another start of the program handed over" "$log" || { echo "the open program was never asked"; exit 1; }
kill -0 "$pid" 2>/dev/null || { echo "the open program ended"; exit 1; }
[ "$(grep -c "window: first paint" "$log")" -eq 1 ] || { echo "a second window painted"; exit 1; }

HOME="$other" XDG_CONFIG_HOME="$other/.config" XDG_RUNTIME_DIR="$other/run" "$app" >"$other/out.txt" 2>&1 &
opid=$!
olog="$other/.config/Kobu Studio/diagnostics.log"
for _ in $(seq 1 600); do grep -q "window: first paint, ready" "$olog" 2>/dev/null && break; kill -0 "$opid" 2>/dev/null || break; sleep 0.1; done
grep -q "window: first paint, ready" "$olog" 2>/dev/null || { echo "another user's start opened no window"; cat "$other/out.txt"; exit 1; }
python3 "$here/close_window.py" --pid "$opid" "Kobu Studio" 30 || { echo "another user's window could not be closed"; exit 1; }
wait "$opid"
opid=

python3 "$here/close_window.py" --pid "$pid" "Kobu Studio" 30 || { echo "the window could not be closed"; exit 1; }
wait_end "after its window was closed"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; exit 1; }
[ "$(tail -n 1 "$log" | grep -c "quit: device closed, shutdown complete")" -eq 1 ] \
  || { echo "something wrote to the open program's log after it ended"; exit 1; }
exit 0
