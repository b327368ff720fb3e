#!/usr/bin/env bash
# What a musician sees of the program's windows under a window manager
# (openbox), one case per run:
#   settings_place  the settings window, shown, closed by the manager and
#                   shown again ten times, keeps its X window, its place
#                   (inside the work area, frame included) and stays above
#                   the main window; one moved half off the screen comes
#                   back inside it
#   names           the windows carry their titles as UTF-8 (_NET_WM_NAME)
# Exit 77 (skipped) without Xvfb, openbox, xdotool, xprop or xwininfo.
set -u
case=$2
source "$(dirname "$0")/wm_common.sh"

# True when the first window is stacked above the second.
stacked_above() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local a b i=0 ia=-1 ib=-1
  a=$(printf '0x%x' "$1") b=$(printf '0x%x' "$2")
  for w in $order; do
    [ "$w" = "$a" ] && ia=$i
    [ "$w" = "$b" ] && ib=$i
    i=$((i + 1))
  done
  [ "$ia" -gt "$ib" ] && [ "$ib" -ge 0 ]
}

start_wm
start_app
main=$(visible '^Kobu Studio$') || { echo "no main window"; exit 1; }

case $case in
settings_place)
  settings=$(open_settings) || exit 1
  sleep 0.5
  first=$(content_bounds "$settings")
  inside_work_area "$settings" || { echo "first shown outside the work area: $first"; exit 1; }
  for round in $(seq 1 10); do
    close_by_wm "$settings" ' settings' || { echo "the settings window stayed (round $round)"; exit 1; }
    again=$(open_settings) || { echo "(round $round)"; exit 1; }
    [ "$again" = "$settings" ] || { echo "a new X window $again for $settings (round $round)"; exit 1; }
    sleep 0.5
    now=$(content_bounds "$settings")
    [ "$now" = "$first" ] || { echo "moved from $first to $now (round $round)"; exit 1; }
    xprop -id "$settings" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
      { echo "not kept above when shown again (round $round)"; exit 1; }
  done
  # A click in the main window leaves the settings window above it.
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 1300)) $((Y + 600)) click 1
  sleep 0.5
  stacked_above "$settings" "$main" || { echo "the settings window went behind the main window"; exit 1; }
  # Dragged half off the screen, it comes back inside the work area.
  xdotool windowmove "$settings" 1300 700
  sleep 0.5
  close_by_wm "$settings" ' settings' || { echo "the settings window stayed"; exit 1; }
  open_settings >/dev/null || exit 1
  sleep 0.5
  inside_work_area "$settings" || { echo "came back outside the work area: $(content_bounds "$settings")"; exit 1; }
  ;;
names)
  settings=$(open_settings) || exit 1
  sleep 0.5
  for w in "$main" "$settings"; do
    title=$(xdotool getwindowname "$w")
    xprop -id "$w" _NET_WM_NAME | grep -q '(UTF8_STRING)' || { echo "no UTF-8 name on $title"; exit 1; }
  done
  xprop -id "$settings" _NET_WM_NAME | grep -qF '"Kobu Studio — settings"' ||
    { echo "the settings title lost its dash: $(xprop -id "$settings" _NET_WM_NAME)"; exit 1; }
  ;;
*) echo "no case $case"; exit 2 ;;
esac
alive "the case"
quit_app
echo "$case: passed"
