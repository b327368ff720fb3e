#!/usr/bin/env bash
# What a musician sees of the program's windows under a window manager
# (openbox), one case per run:
#   settings_place  the settings window, shown, closed by the manager and
#                   shown again ten times, keeps its X window, its place
#                   (inside the work area, frame included) and stays above
#                   the main window, from its first showing on; one moved
#                   half off the screen comes back inside it
#   settings_at_start  the settings window opened at start-up (KOBU_AI)
#                   shows above the main window and stays above it after a
#                   click in the main window
#   settings_at_start_bare  the same with no window manager: the settings
#                   window, made before the main window, is raised over it
#   names           the windows carry their titles as UTF-8 (_NET_WM_NAME)
#   guide_keys      the first-run guide has the keys without a click: Right
#                   moves it on, it keeps them after the settings window it
#                   opened has closed, and Escape ends it; Ctrl+, opens the
#                   settings while it shows, as its first card says
#   guide_walk      Right pressed seven times from the first card walks the
#                   guide to its end (the settings window its second card
#                   opens passes the key on) and presses nothing a card points
#                   at: with a library to build from, no build starts and the
#                   clock stays stopped
#   save_typed      Ctrl+Shift+S, "abc" typed and Return save abc.kobu: the
#                   save dialog opens with its name field focused and selected
#   open_typed      Ctrl+O, a typed name and Return open that project, and
#                   so do a typed whole path and one Return; the project
#                   saved first follows the umask (0644 under 022)
#   chooser_focus   after AI › CHOOSE FOLDER's chooser closes by Escape, what
#                   is typed lands where the focus was, not in the TAG MODEL
#                   field
#   chooser_focus_chosen  the same after the chooser closes by Return, which
#                   chooses the folder it shows
#   chooser_focus_open  the same after a click on the chooser's Open button
#   key_no_opener   AI › GET A KEY where no opener is installed (no xdg-open
#                   on the program's PATH) puts the key page's address on the
#                   clipboard
#   brief_shortcut  Ctrl+, typed in the brief field opens the settings
#   brief_after_settings  one click on the brief field while the settings
#                   window has the keys, and what is typed next goes into
#                   the field (Return sends it as the brief), not to the
#                   players as notes and takes
#   menu_opens      a click on a menu title opens its list, 20 times of 20,
#                   whatever had the focus before
#   menu_from_other_program  with the settings window open and another
#                   program's window in front, a click on the main window's
#                   Settings title opens its list and the list stays open,
#                   8 times of 8 (the click is followed by the manager raising
#                   the main window and the settings window floating again)
#   alert_centred   the quit question (unsaved work, the main window closed)
#                   is centred over the main window, where the manager leaves it
#   chooser_above   AI › CHOOSE FOLDER's chooser shows above the settings
#                   window, comes back above it when the settings window is
#                   stacked over it, and the settings window floats again
#                   once the chooser is gone
# Every case but settings_at_start_bare runs under the manager.
# Exit 77 (skipped) without Xvfb, openbox, xdotool, xprop or xwininfo.
set -u
case=$2
umask 022
source "$(dirname "$0")/wm_common.sh"

# True when the first window is stacked above the second in the server's
# own order, which xwininfo lists top first (with no manager, where the
# manager's stacking list is missing).
served_above() {
  local order
  order=$(xwininfo -root -children | awk '/^ +0x/ {print $1}')
  local a b
  a=$(printf '0x%x' "$1") b=$(printf '0x%x' "$2")
  for w in $order; do
    [ "$w" = "$a" ] && return 0
    [ "$w" = "$b" ] && return 1
  done
  return 1
}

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

# Clicks at a point of the main window's content.
click_main() {
  local x y w h
  read -r x y w h <<<"$(content_bounds "$main")"
  timeout 5 xdotool mousemove $((x + $1)) $((y + $2))
  sleep 0.2
  timeout 5 xdotool click 1
}
# True when a window titled $1 shows within $2 tenths of a second.
shows_within() { visible "$1" "$2" >/dev/null; }

[ "$case" = guide_keys ] || [ "$case" = guide_walk ] && unset KOBU_NO_WELCOME
case $case in chooser_focus* | key_no_opener) export KOBU_SETTINGS=4 ;; esac # the settings on the AI page
if [ "$case" = key_no_opener ]; then
  command -v xclip >/dev/null || { echo "skipped: no xclip"; exit 77; }
  mkdir -p "$home/no-opener" && app_env="PATH=$home/no-opener"
fi
if [ "$case" = menu_from_other_program ]; then
  command -v xmessage >/dev/null || { echo "skipped: no xmessage"; exit 77; }
fi
[ "$case" = alert_centred ] && export KOBU_MODE=S # a change nobody saved
[ "$case" = chooser_above ] && export KOBU_SETTINGS=4 # the settings on the AI page
case $case in settings_at_start*) export KOBU_AI=1 ;; esac # opened before the main window shows
if [ "$case" = brief_after_settings ] || [ "$case" = guide_walk ]; then # a library of one row, so that CREATE names the brief
  mkdir -p "$XDG_CONFIG_HOME/Kobu Studio"
  printf '%s\r\n' "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as" \
    "kick.wav,OneShot,0.65,,,0.00,,0.00,kick,0.95,,0.00,$home/kick.wav,,,0.00,,,kind:duration,,0.03,0.37,0.30,0.37,," \
    >"$XDG_CONFIG_HOME/Kobu Studio/tags.csv"
fi
[ "$case" = settings_at_start_bare ] || start_wm
start_app
main=$(visible "$main_title") || { echo "no main window"; exit 1; }

# A click in the main window leaves the settings window above it.
click_leaves_settings_above() {
  click_main 1300 600
  sleep 0.5
  stacked_above "$settings" "$main" || windows_now "the settings window went behind the main window ($1)"
}

# Ctrl+Shift+S, "abc" typed and Return: abc.kobu is saved, or the script ends.
save_abc() {
  press_in_main ctrl+shift+s '^Save project$' || exit 1
  sleep 1
  timeout 5 xdotool type --delay 50 abc
  timeout 5 xdotool key Return
  for _ in $(seq 1 100); do [ -f "$home/Music/abc.kobu" ] && break; sleep 0.1; done
  [ -f "$home/Music/abc.kobu" ] || { echo "no abc.kobu saved:"; ls -la "$home/Music"; cat "$log"; exit 1; }
  [ -e "$home/Music/Untitled.kobu" ] && { echo "the typed name did not reach the dialog's field"; exit 1; }
}

# The settings window on the AI page, and the folder chooser its CHOOSE
# FOLDER opens: sets settings and chooser, or ends the script.
open_folder_chooser() {
  settings=$(visible ' settings' 300) || { echo "the settings did not open on the AI page"; exit 1; }
  sleep 1
  read -r x y _ <<<"$(content_bounds "$settings")"
  chooser=
  for _ in 1 2 3 4 5 6; do
    timeout 5 xdotool mousemove $((x + 201)) $((y + 315)) click 1 # CHOOSE FOLDER
    chooser=$(visible '^A folder of samples$' 50) && break
  done
  [ -n "$chooser" ] || { echo "CHOOSE FOLDER opened no chooser"; exit 1; }
}

case $case in
settings_place)
  settings=$(open_settings) || exit 1
  sleep 0.5
  first=$(content_bounds "$settings")
  inside_work_area "$settings" || { echo "first shown outside the work area: $first"; exit 1; }
  round=0
  click_leaves_settings_above "first shown"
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
  click_leaves_settings_above "shown again"
  # Dragged half off the screen, it comes back inside the work area.
  xdotool windowmove "$settings" 1300 700
  sleep 0.5
  close_by_wm "$settings" ' settings' || { echo "the settings window stayed"; exit 1; }
  open_settings >/dev/null || exit 1
  sleep 0.5
  inside_work_area "$settings" || { echo "came back outside the work area: $(content_bounds "$settings")"; exit 1; }
  ;;
settings_at_start)
  settings=$(visible ' settings' 300) || { echo "KOBU_AI opened no settings window"; exit 1; }
  round=0
  sleep 1
  stacked_above "$settings" "$main" || windows_now "the settings window opened behind the main window"
  click_leaves_settings_above "opened at start-up"
  ;;
settings_at_start_bare)
  settings=$(visible ' settings' 300) || { echo "KOBU_AI opened no settings window"; exit 1; }
  round=0
  for _ in $(seq 1 30); do served_above "$settings" "$main" && break; sleep 0.1; done
  served_above "$settings" "$main" || { echo "the settings window opened behind the main window:"; xwininfo -root -children; exit 1; }
  click_main 1300 600
  sleep 0.5
  served_above "$settings" "$main" || { echo "a click in the main window covered the settings window:"; xwininfo -root -children; exit 1; }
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
guide_keys)
  for _ in $(seq 1 100); do grep -q "guide: start at step 1" "$log" && break; sleep 0.1; done
  grep -q "guide: start at step 1" "$log" || { echo "the guide never started"; exit 1; }
  sleep 1
  # The first card's shortcut opens the settings while the guide shows.
  timeout 5 xdotool key ctrl+comma
  settings=$(visible ' settings' 50) || { echo "Ctrl+, did not open the settings over the guide"; exit 1; }
  close_by_wm "$settings" ' settings' || { echo "the settings window stayed"; exit 1; }
  sleep 1
  grep -q "guide: step 1 / 7" "$log" || { echo "the guide did not start on its first card"; cat "$log"; exit 1; }
  # The second step opens the settings window on its AI page; closing it
  # carries on to the third.
  timeout 5 xdotool key Right
  settings=$(visible ' settings' 50) || { echo "Right did not move the guide on"; exit 1; }
  close_by_wm "$settings" ' settings' || { echo "the settings window stayed"; exit 1; }
  for _ in $(seq 1 50); do grep -q "guide: step 3 / 7" "$log" && break; sleep 0.1; done
  grep -q "guide: step 3 / 7" "$log" || { echo "closing the window did not carry the guide on"; cat "$log"; exit 1; }
  sleep 0.5
  timeout 5 xdotool key Escape
  for _ in $(seq 1 50); do grep -q "guide: closed at step 3 / 7" "$log" && break; sleep 0.1; done
  grep -q "guide: closed at step 3 / 7" "$log" || { echo "Escape did not end the guide"; cat "$log"; exit 1; }
  ;;
guide_walk)
  for _ in $(seq 1 100); do grep -q "guide: start at step 1" "$log" && break; sleep 0.1; done
  grep -q "guide: start at step 1" "$log" || { echo "the guide never started"; exit 1; }
  sleep 1
  for n in 2 3 4 5 6 7; do
    timeout 5 xdotool key Right
    for _ in $(seq 1 50); do grep -q "guide: step $n / 7" "$log" && break; sleep 0.1; done
    grep -q "guide: step $n / 7" "$log" || { echo "Right did not walk the guide to card $n"; cat "$log"; exit 1; }
    sleep 0.3
  done
  timeout 5 xdotool key Right
  for _ in $(seq 1 50); do grep -q "guide: closed at step 7 / 7" "$log" && break; sleep 0.1; done
  grep -q "guide: closed at step 7 / 7" "$log" || { echo "the seventh Right did not end the guide"; cat "$log"; exit 1; }
  sleep 1
  grep -q "^.*build: " "$log" && { echo "a guide key pressed CREATE:"; grep "build: " "$log"; exit 1; }
  grep -q "transport: " "$log" && { echo "a guide key moved the clock:"; grep "transport: " "$log"; exit 1; }
  [ -z "$(own_windows 'AI key')" ] || { echo "the no-key question opened"; exit 1; }
  ;;
save_typed)
  save_abc
  ;;
open_typed)
  save_abc
  mode=$(stat -c %a "$home/Music/abc.kobu")
  [ "$mode" = 644 ] || { echo "the project was saved as $mode under umask $(umask)"; exit 1; }
  opened=0
  for typed in abc.kobu "$home/Music/abc.kobu"; do
    press_in_main ctrl+o '^Open project$' || exit 1
    sleep 1
    timeout 5 xdotool type --delay 30 "$typed"
    timeout 5 xdotool key Return
    opened=$((opened + 1))
    for _ in $(seq 1 100); do [ "$(grep -c 'project: opened abc.kobu' "$log")" -ge "$opened" ] && break; sleep 0.1; done
    [ "$(grep -c 'project: opened abc.kobu' "$log")" -ge "$opened" ] ||
      { echo "\"$typed\" and Return opened nothing"; own_windows . ; cat "$log"; exit 1; }
    gone '^Open project$' 50 || { echo "the Open dialog stayed after \"$typed\""; exit 1; }
  done
  ;;
key_no_opener)
  settings=$(visible ' settings' 300) || { echo "the settings did not open on the AI page"; exit 1; }
  sleep 1
  echo -n before | timeout 5 xclip -selection clipboard
  read -r x y _ <<<"$(content_bounds "$settings")"
  timeout 5 xdotool mousemove $((x + 503)) $((y + 97)) click 1 # GET A KEY
  want=https://platform.openai.com/api-keys
  for _ in $(seq 1 100); do [ "$(timeout 5 xclip -o -selection clipboard)" = "$want" ] && break; sleep 0.1; done
  got=$(timeout 5 xclip -o -selection clipboard)
  [ "$got" = "$want" ] || { echo "the clipboard holds \"$got\", not the key page's address"; exit 1; }
  ;;
chooser_focus | chooser_focus_chosen | chooser_focus_open)
  open_folder_chooser
  sleep 0.5
  case $case in
  chooser_focus) timeout 5 xdotool key Escape ;;
  chooser_focus_chosen) timeout 5 xdotool key Return ;;
  *) # the Open button, at the dialog's bottom right
    read -r cx cy cw ch <<<"$(content_bounds "$chooser")"
    timeout 5 xdotool mousemove $((cx + cw - 56)) $((cy + ch - 23)) click 1 ;;
  esac
  gone '^A folder of samples$' 50 || close_by_wm "$chooser" '^A folder of samples$' ||
    { echo "the chooser stayed"; exit 1; }
  sleep 1
  # The keys go back to the settings window, not to the main one behind it.
  active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
  [ "$((active))" = "$((settings))" ] || { echo "the focus went to $active, not back to the settings window $settings"; exit 1; }
  # Nothing had the keys before: what is typed now must not edit a field.
  # A model field keeps what is typed until it loses the keys: closing the
  # window takes them, so a field that took the keys writes them out.
  timeout 5 xdotool type --delay 50 zq
  timeout 5 xdotool key Return
  sleep 0.5
  close_by_wm "$settings" ' settings' || { echo "the settings window stayed"; exit 1; }
  sleep 1
  grep -q "zq" "$XDG_CONFIG_HOME/Kobu Studio/ai.json" 2>/dev/null &&
    { echo "the typed keys went into a model field:"; cat "$XDG_CONFIG_HOME/Kobu Studio/ai.json"; exit 1; }
  ;;
brief_shortcut)
  click_main 813 50 # the brief field
  sleep 0.5
  timeout 5 xdotool key ctrl+comma
  shows_within ' settings' 50 || { echo "Ctrl+, in the brief field did not open the settings"; exit 1; }
  ;;
brief_after_settings)
  # The press right after the move, as a hand clicks: the field is asked for
  # the keys before the manager has handed the window them.
  read -r mx my _ <<<"$(content_bounds "$main")"
  for round in 1 2 3 4; do
    open_settings >/dev/null || exit 1
    settings=$(visible ' settings') || { echo "no settings window"; exit 1; }
    for _ in $(seq 1 50); do
      [ "$(timeout 5 xdotool getactivewindow 2>/dev/null)" = "$settings" ] && break
      sleep 0.1
    done
    sleep 1
    timeout 5 xdotool mousemove $((mx + 813)) $((my + 50)) click 1 # the brief field, once
    sleep 0.7
    timeout 5 xdotool type --delay 60 "dark"
    sleep 0.3
    ! grep -q "record: R" "$log" || { echo "round $round: a typed letter armed a take"; tail -n 20 "$log"; exit 1; }
    [ "$round" = 4 ] && break
    timeout 5 xdotool key ctrl+a BackSpace
    # Closed before the next round opens it: the settings window, left open,
    # lies over the point where Ctrl+, is pressed in the main window, and
    # that click would land on its page (WATCH IT AGAIN starts the guide).
    close_by_wm "$settings" ' settings' || windows_now "the settings window $settings stayed"
  done
  timeout 5 xdotool key Return
  for _ in $(seq 1 50); do grep -q 'build: "dark"' "$log" && break; sleep 0.1; done
  grep -q 'build: "dark"' "$log" || { echo "the typed brief did not reach the field"; tail -n 20 "$log"; exit 1; }
  echo "$case: passed"
  exit 0
  ;;
menu_opens)
  for round in $(seq 1 20); do
    # What had the keys before: the main window, a settings window just
    # closed, or the settings window still open in front.
    settings=
    case $((round % 4)) in
      0) settings=$(open_settings) || exit 1
         close_by_wm "$settings" ' settings' || windows_now "the settings window $settings stayed"
         settings= ;;
      1) settings=$(open_settings) || exit 1
         timeout 5 xdotool mousemove 1599 999 # out of every window
         sleep 3 ;;
      2) click_main 400 230 ;;
    esac
    # Onto the File title and a click: a moment's rest between, as a hand
    # does, or none, as a quick hand does coming from another window.
    read -r x y _ <<<"$(content_bounds "$main")"
    if [ -n "$settings" ]; then
      timeout 5 xdotool mousemove $((x + 24)) $((y + 12)) click 1
    else
      timeout 5 xdotool mousemove $((x + 24)) $((y + 12))
      sleep 0.3
      timeout 5 xdotool click 1
    fi
    shows_within '^menu$' 20 || windows_now "no list after a click on the File title"
    timeout 5 xdotool key Escape
    gone '^menu$' 30 || windows_now "the list stayed after Escape"
    if [ -n "$settings" ]; then
      close_by_wm "$settings" ' settings' || windows_now "the settings window $settings stayed over the closed list"
    fi
  done
  ;;
menu_from_other_program)
  settings=$(open_settings) || exit 1
  # Another program's small window, clear of the program's own.
  xmessage -title kobu-other -buttons '' -geometry 40x40+1550+100 other &
  other_pid=$!
  other=
  for _ in $(seq 1 100); do
    other=$(timeout 5 xdotool search --onlyvisible --name '^kobu-other$' 2>/dev/null | head -n1)
    [ -n "$other" ] && break
    sleep 0.1
  done
  [ -n "$other" ] || { echo "no window of another program"; exit 1; }
  floats() { xprop -id "$settings" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
  for round in $(seq 1 8); do
    read -r ox oy ow oh <<<"$(content_bounds "$other")"
    timeout 5 xdotool mousemove $((ox + ow / 2)) $((oy + oh / 2)) click 1
    # The other program in front: the settings window lets go of floating.
    for _ in $(seq 1 30); do floats || break; sleep 0.1; done
    floats && windows_now "the settings window floats over another program in front"
    read -r x y _ <<<"$(content_bounds "$main")"
    timeout 5 xdotool mousemove $((x + 76)) $((y + 12)) click 1
    shows_within '^menu$' 20 || windows_now "no list after a click on the Settings title"
    # Past the manager's raise and the settings window's next look (four times a second).
    sleep 1
    [ -n "$(own_windows '^menu$')" ] || windows_now "the list closed by itself after the click"
    floats || windows_now "the settings window did not float again with the program in front"
    timeout 5 xdotool key Escape
    gone '^menu$' 30 || windows_now "the list stayed after Escape"
  done
  kill "$other_pid" 2>/dev/null
  ;;
alert_centred)
  # The main window moved off its first place first: an alert placed by the
  # manager, or at the screen's corner, would not follow it.
  xdotool windowmove "$main" 60 40
  sleep 0.5
  python3 "$here/close_window.py" --pid "$pid" "Kobu Studio" 10 >/dev/null || { echo "no main window to close"; exit 1; }
  alert=$(visible '^Save the current project first' 50) || { echo "no quit question"; exit 1; }
  sleep 0.5
  read -r mx my mw mh <<<"$(content_bounds "$main")"
  read -r ax ay aw ah <<<"$(content_bounds "$alert")"
  # Centred over the main component, under the window's 24-pixel menu bar.
  dx=$(( (ax + aw / 2) - (mx + mw / 2) )) dy=$(( (ay + ah / 2) - (my + 24 + (mh - 24) / 2) ))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
    { echo "the question at $ax $ay ${aw}x$ah is not centred over the main window at $mx $my ${mw}x$mh"; exit 1; }
  # Nobody to answer: the system's quit ends it without the question.
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || { echo "exit status $?"; exit 1; }
  pid=
  echo "$case: passed"
  exit 0
  ;;
chooser_above)
  open_folder_chooser
  floats() { xprop -id "$settings" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
  # Within 3 s (the program looks four times a second).
  chooser_on_top() {
    for _ in $(seq 1 30); do stacked_above "$chooser" "$settings" && return 0; sleep 0.1; done
    return 1
  }
  for _ in $(seq 1 50); do floats || break; sleep 0.1; done
  floats && { echo "the settings window still floats over the chooser"; exit 1; }
  chooser_on_top || { echo "the chooser opened behind the settings window"; exit 1; }
  stacked_above "$settings" "$main" || { echo "the settings window went behind the main window"; exit 1; }
  # A manager can put the window that stopped floating on top of its new
  # layer, over the chooser (it keeps the focused one on top): stacked so,
  # the chooser comes back over it.
  timeout 5 xdotool windowraise "$settings"
  sleep 0.5
  chooser_on_top || { echo "the chooser stayed behind the settings window stacked over it"; exit 1; }
  # A click on the settings window beside the chooser, as a hand looking
  # for the chooser does, leaves the chooser in front.
  timeout 5 xdotool mousemove $((x + 850)) $((y + 610)) click 1
  sleep 0.5
  chooser_on_top || { echo "a click on the settings window covered the chooser"; exit 1; }
  timeout 5 xdotool key Escape
  gone '^A folder of samples$' 50 || close_by_wm "$chooser" '^A folder of samples$' ||
    { echo "the chooser stayed"; exit 1; }
  for _ in $(seq 1 50); do floats && break; sleep 0.1; done
  floats || { echo "the settings window did not float again after the chooser"; exit 1; }
  stacked_above "$settings" "$main" || { echo "the settings window is behind the main window"; exit 1; }
  ;;
*) echo "no case $case"; exit 2 ;;
esac
alive "the case"
quit_app
echo "$case: passed"
