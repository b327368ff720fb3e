#!/usr/bin/env bash
# Opens the settings window and closes it through a window manager's close
# request 20 times, the manager started before the program or only after the
# settings window first opened: the program keeps running, logs no quit, and
# quits cleanly at the end. Runs on a display of its own so that its window
# manager touches no other test. Exit 77 (skipped) without Xvfb, openbox or
# xdotool.
set -u
order=$2 # before | after
source "$(dirname "$0")/wm_common.sh"

[ "$order" = before ] && start_wm
start_app

for round in $(seq 1 20); do
  settings=$(open_settings) || { alive "opening the settings (round $round)"; echo "(round $round)"; exit 1; }
  [ "$order" = after ] && [ -z "$wm" ] && start_wm
  # A request that reaches the manager before it has taken the freshly
  # mapped window on is dropped: ask again, as a user presses again. A
  # manager started on a busy machine can take many seconds to take it on.
  closed=
  for _ in 1 2 3 4 5 6 7 8; do
    python3 "$here/close_window.py" --ask-wm "$settings"
    gone ' settings' 50 && { closed=1; break; }
    alive "closing the settings (round $round)"
  done
  [ -n "$closed" ] || windows_now "the settings window $settings stayed"
  sleep 0.2
  alive "closing the settings (round $round)"
done
if grep -q "quit:" "$log"; then echo "a quit was logged while the settings came and went"; cat "$log"; exit 1; fi

quit_app
echo "20 rounds, window manager started $order"
