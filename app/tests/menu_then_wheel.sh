#!/usr/bin/env bash
# With Settings › SAMPLES open over a library of 400 rows, the main window's
# Settings menu opened and closed with Escape, 5 times: each time the list
# opens on the click and goes on the Escape, and then the wheel over the
# SAMPLES table scrolls it, with no click in it first. Under openbox
# ($2 = wm) or with no window manager ($2 = bare), on a display of its own.
# Exit 77 (skipped) without Xvfb, openbox, xdotool, xprop, xwininfo or
# ImageMagick's import.
set -u
mode=$2
command -v import >/dev/null || { echo "skipped: no import"; exit 77; }
source "$(dirname "$0")/wm_common.sh"

mkdir -p "$XDG_CONFIG_HOME/Kobu Studio"
{
  printf '%s\r\n' "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
  for i in $(seq -w 1 400); do
    printf '%s\r\n' "kick_$i.wav,OneShot,0.65,,,0.00,,0.00,kick,0.95,,0.00,$home/kicks/kick_$i.wav,,,0.00,,,,,,,,,,"
  done
} >"$XDG_CONFIG_HOME/Kobu Studio/tags.csv"
export KOBU_SETTINGS=10
case $mode in
wm) start_wm ;;
bare) ;;
*) echo "no mode $mode"; exit 2 ;;
esac
start_app
settings=$(visible ' settings') || { echo "no settings window"; exit 1; }
main=$(visible "$main_title") || { echo "no main window"; exit 1; }

# The settings window's picture, as a checksum.
picture() { import -window "$settings" png:- 2>/dev/null | md5sum; }
# Waits until the settings window looks the same twice in a row, half a second apart.
settled() {
  local a b
  a=$(picture)
  for _ in $(seq 1 20); do
    sleep 0.5
    b=$(picture)
    [ "$a" = "$b" ] && return 0
    a=$b
  done
  return 1
}
# Scrolls the table by the wheel, down ($1 = 5) or up (4), and says whether
# its picture changed.
wheel_scrolls() {
  local before
  settled || { echo "the settings window never rests"; return 1; }
  before=$(picture)
  read -r x y w h <<<"$(content_bounds "$settings")"
  timeout 5 xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.3
  timeout 5 xdotool click "$1" click "$1" click "$1"
  for _ in $(seq 1 20); do
    sleep 0.2
    [ "$(picture)" != "$before" ] && return 0
  done
  return 1
}

wheel_scrolls 5 || windows_now "the wheel did not scroll the SAMPLES table before any menu"
for round in 1 2 3 4 5; do
  read -r x y _ <<<"$(content_bounds "$main")"
  timeout 5 xdotool mousemove $((x + 76)) $((y + 12)) click 1
  visible '^menu$' 20 >/dev/null || windows_now "no list after a click on the Settings title"
  timeout 5 xdotool key Escape
  gone '^menu$' 30 || windows_now "the list stayed after Escape"
  direction=$((round % 2 == 0 ? 5 : 4))
  wheel_scrolls "$direction" || windows_now "after the menu and Escape the wheel did not scroll the SAMPLES table"
  alive "round $round"
done
quit_app
echo "5 rounds of the menu and Escape, then the wheel ($mode)"
