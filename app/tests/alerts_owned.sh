#!/usr/bin/env bash
# Whom the program's alerts belong to, on a display of its own with no window
# manager ($2 = bare) and under openbox ($2 = wm). CREATE pressed as the
# program starts (KOBU_BUILD, no AI key) opens the no-key question before the
# main window has a native window of its own, the case where the server
# stacked the later main window over it. The question:
#   - is the window system's child of the main window (WM_TRANSIENT_FOR);
#   - is stacked above it (bare: the root's children in the server's order,
#     as XQueryTree gives them; wm: _NET_CLIENT_LIST_STACKING), and still
#     after a click on the main window behind it.
# Bare, the program maps only the windows it shows: the main window and the
# question, each titled; its other native window (the framework's message
# window) stays unmapped.
# Exit 77 (skipped) without Xvfb, openbox, xdotool, xprop or xwininfo.
set -u
mode=$2
source "$(dirname "$0")/wm_common.sh"

# A library of one row, so that CREATE has something to name.
mkdir -p "$XDG_CONFIG_HOME/Kobu Studio"
printf '%s\r\n' "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as" \
  "kick.wav,OneShot,0.65,,,0.00,,0.00,kick,0.95,,0.00,$home/kick.wav,,,0.00,,,kind:duration,,0.03,0.37,0.30,0.37,," \
  >"$XDG_CONFIG_HOME/Kobu Studio/tags.csv"
export KOBU_BUILD="dark techno"
case $mode in
wm) start_wm ;;
bare) ;;
*) echo "no mode $mode"; exit 2 ;;
esac
start_app

main=$(visible "$main_title") || { echo "no main window"; exit 1; }
question=$(visible '^The producer needs an AI key$') || { echo "no no-key question"; cat "$log"; exit 1; }

# The windows from the bottom up: the root's children bare (xwininfo lists
# them top first), the manager's stacking list under it.
stacking() {
  if [ "$mode" = bare ]; then
    xwininfo -root -children | awk '/^ +0x/ {print $1}' | tac
  else
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g' | tr -s ' ' '\n'
  fi
}
# The ids turned into numbers by the shell: newer mawk (Debian 13's) and gawk
# read "0x..." as 0, and no window would be found in the order.
above() {
  local order
  order=$(stacking | grep -E '^0x[0-9a-fA-F]+$' | while read -r w; do echo $((w)); done)
  local a b
  a=$(echo "$order" | grep -n -x "$(($1))" | cut -d: -f1)
  b=$(echo "$order" | grep -n -x "$(($2))" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
report() {
  echo "$1"
  echo "main $main, question $question; bottom to top:"
  for w in $(stacking); do
    echo "  $w $(xprop -id "$w" WM_NAME 2>/dev/null | sed 's/.*= //') $(xwininfo -id "$w" | awk '/Map State/ {print $3}')"
  done
  exit 1
}

# Within 3 s: the program looks again four times a second while the question shows.
owned() {
  for _ in $(seq 1 30); do
    owner=$(xprop -id "$question" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
    [ -n "$owner" ] && [ "$((owner))" = "$((main))" ] && above "$question" "$main" && return 0
    sleep 0.1
  done
  return 1
}
owned || report "the question is not owned by the main window and above it (owner: ${owner:-none})"

read -r x y w h <<<"$(content_bounds "$main")"
timeout 5 xdotool mousemove $((x + 60)) $((y + h - 60)) click 1 # beside the question
sleep 0.5
owned || report "a click on the main window covered the question"

if [ "$mode" = bare ]; then
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    [ "$((id))" = "$((main))" ] || [ "$((id))" = "$((question))" ] ||
      report "the program maps $id, a window it does not show"
  done
fi

# Nobody answers: the system's quit ends the program without the question.
kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || { echo "exit status $?"; exit 1; }
pid=
echo "$mode: passed"
