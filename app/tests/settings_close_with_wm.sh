#!/usr/bin/env bash
# Opens the settings window and closes it through a window manager's close
# request 20 times, the manager started before the program or only after the
# settings window first opened: the program keeps running, logs no quit, and
# quits cleanly at the end. Runs on a display of its own so that its window
# manager touches no other test. Exit 77 (skipped) without Xvfb, openbox or
# xdotool.
set -u
app=$1
order=$2 # before | after
here=$(dirname "$0")
for tool in Xvfb openbox xdotool python3; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
home=$(mktemp -d)
xvfb= wm= pid=
trap 'kill $pid $wm $xvfb 2>/dev/null; rm -rf "$home"' EXIT
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$home/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "no display of our own"; exit 1; }
export DISPLAY=":$(head -n1 "$home/display")"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_NO_INPUT=1 KOBU_NO_WELCOME=1 \
  KOBU_UPDATE_URL="$home/no-update-feed.json" KOBU_SECOND_INSTANCE=1
log="$XDG_CONFIG_HOME/Kobu Studio/diagnostics.log"

start_wm() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && return; sleep 0.1; done
}
alive() { kill -0 "$pid" 2>/dev/null || { echo "the program ended: $1"; cat "$log"; exit 1; }; }
# The id of the one visible window whose title matches, after up to 10 s.
visible() {
  for _ in $(seq 1 "${2:-100}"); do
    local id
    id=$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() {
  for _ in $(seq 1 "${2:-100}"); do
    [ -z "$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
# Clicks into the first strip's empty wave (so the window and the main component have the
# keys) and presses Ctrl+, as a user opens the settings. On a busy machine the window
# manager can give the main window the focus only after the key went elsewhere: press
# again, as a user does.
open_settings() {
  local main X Y
  main=$(visible '^Kobu Studio$') || { echo "no main window" >&2; return 1; }
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  for _ in 1 2 3 4 5 6; do
    timeout 5 xdotool mousemove $((X + 400)) $((Y + 230)) click 1
    sleep 0.3
    timeout 5 xdotool key ctrl+comma
    visible ' settings' 50 && return 0
  done
  echo "the settings window did not open" >&2
  return 1
}

[ "$order" = before ] && start_wm
"$app" &
pid=$!
for _ in $(seq 1 600); do
  grep -q "window: first paint, ready" "$log" 2>/dev/null && break
  alive "starting"
  sleep 0.1
done
grep -q "window: first paint, ready" "$log" || { echo "the window never painted"; exit 1; }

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
  [ -n "$closed" ] || { echo "the settings window stayed (round $round)"; exit 1; }
  sleep 0.2
  alive "closing the settings (round $round)"
done
if grep -q "quit:" "$log"; then echo "a quit was logged while the settings came and went"; cat "$log"; exit 1; fi

python3 "$here/close_window.py" "Kobu Studio" 10 >/dev/null || { echo "no main window to close"; exit 1; }
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$log"; exit 1; }
grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; cat "$log"; exit 1; }
echo "20 rounds, window manager started $order"
