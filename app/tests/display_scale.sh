#!/usr/bin/env bash
# The windows at the desktop's scale, on a display of its own, one case per run:
#   xft_dpi     the Xft.dpi resource at 192 (xrdb)                    2
#   xsettings   an XSETTINGS manager (xsettingsd) announcing
#               Gdk/WindowScalingFactor 2 and Xft/DPI 192              2
#   gdk_scale   GDK_SCALE=2                                            2
#   kobu_scale  KOBU_SCALE=1.5                                         1.5
#   screen_dpi  none of them, the X screen at 192 dpi (Xvfb -dpi 192)  2
#   none        none of them, the X screen at 96 dpi                   1
# each on a 3840 x 2160 screen without a window manager: the log names the
# scale and its source, the main window is 1420 x 900 at the scale, centred,
# and the settings window (opened at start) 900 x 660 at the scale; and
#   fits        a 2560 x 1600 screen at GDK_SCALE=2 under a window manager:
#               the main and settings windows with their frames lie inside
#               the work area, and the main window is, and can only be made,
#               at least 1100 x 640 at the scale, the manager told so and
#               offering to resize it.
# The windows are found by the program's own process id (_NET_WM_PID), their
# sizes read with xwininfo. Exit 77 (skipped) without the tools.
set -u
case=$2
screen=3840x2160x24
[ "$case" = fits ] && screen=2560x1600x24
dpi=96
[ "$case" = screen_dpi ] && dpi=192
source "$(dirname "$0")/wm_common.sh"
for tool in xrdb xsettingsd; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
unset GDK_SCALE KOBU_SCALE
export KOBU_SETTINGS=6 # the settings window, on its GENERAL page, opened at start
manager=
trap 'kill $pid $manager $wm $xvfb 2>/dev/null; rm -rf "$home"' EXIT

# The id of this program's shown window whose title matches, after up to 30 s.
own_window() {
  for _ in $(seq 1 300); do
    local id
    id=$(timeout 5 xdotool search --all --pid "$pid" --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    alive "before its window \"$1\" showed"
    sleep 0.1
  done
  return 1
}
# The size a logical length has at the scale.
at_scale() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%d", n * s + 0.5 }'; }

case $case in
xft_dpi)
  echo "Xft.dpi: 192" | xrdb -nocpp -merge || { echo "xrdb could not set the resource"; exit 1; }
  scale=2 source="Xft.dpi 192"
  ;;
xsettings)
  printf 'Gdk/WindowScalingFactor 2\nXft/DPI 196608\n' >"$home/xsettingsd.conf"
  xsettingsd -c "$home/xsettingsd.conf" 2>"$home/xsettingsd.log" &
  manager=$!
  for _ in $(seq 1 100); do grep -q "Took ownership of selection" "$home/xsettingsd.log" && break; sleep 0.1; done
  grep -q "Took ownership of selection" "$home/xsettingsd.log" ||
    { echo "xsettingsd did not take the selection:"; cat "$home/xsettingsd.log"; exit 1; }
  scale=2 source="Gdk/WindowScalingFactor 2"
  ;;
gdk_scale) export GDK_SCALE=2 && scale=2 source="GDK_SCALE 2" ;;
kobu_scale) export KOBU_SCALE=1.5 && scale=1.5 source="KOBU_SCALE 1.5" ;;
screen_dpi) scale=2 source="the screen's dpi 192" ;;
none) scale=1 source="the screen's dpi 96" ;;
fits) export GDK_SCALE=2 && scale=2 source="GDK_SCALE 2" && start_wm ;;
*) echo "unknown case $case"; exit 2 ;;
esac

start_app
line="display: scale $scale from $source"
grep -qxF "$line" <(sed 's/^[0-9-]* [0-9:]*  //' "$log") || { echo "the log does not say \"$line\":"; cat "$log"; exit 1; }

main=$(own_window "$main_title") || { echo "no main window of this program"; exit 1; }
settings=$(own_window ' settings$') || { echo "no settings window of this program"; exit 1; }
sleep 1 # the manager's frame and the window's fit to it
read -r x y w h <<<"$(content_bounds "$main")"
read -r _ _ sw sh <<<"$(content_bounds "$settings")"
echo "scale $scale: main window $w x $h at $x, $y; settings window $sw x $sh"
want_sw=$(at_scale 900 "$scale") want_sh=$(at_scale 660 "$scale")
[ "$sw" = "$want_sw" ] && [ "$sh" = "$want_sh" ] ||
  { echo "the settings window is not $want_sw x $want_sh"; cat "$log"; exit 1; }

if [ "$case" = fits ]; then
  inside_work_area "$main" || { echo "the main window reaches off the work area: $(xprop -root _NET_WORKAREA)"; exit 1; }
  [ "$w" -ge "$(at_scale 1100 "$scale")" ] && [ "$h" -ge "$(at_scale 640 "$scale")" ] ||
    { echo "the main window is smaller than the layout's minimum at the scale"; exit 1; }
  # It takes the work area, all but the frame.
  [ "$w" -ge 2500 ] && [ "$h" -ge 1500 ] || { echo "the main window does not take the work area"; exit 1; }
  inside_work_area "$settings" || { echo "the settings window reaches off the work area"; exit 1; }
  # The manager is told the smallest size at the scale, frame included. The
  # framework's own move or resize writes the window's hints without their
  # limits and tells them again once the window system confirms the new
  # place, which on a busy machine can come after the second above.
  for _ in $(seq 1 100); do
    read -r mw mh <<<"$(xprop -id "$main" WM_NORMAL_HINTS | awk '/minimum size/ {print $5, $7}')"
    [ -n "$mw" ] && break
    sleep 0.1
  done
  IFS=', ' read -r fl fr ft fb <<<"$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //')"
  [ $((mw + fl + fr)) -ge "$(at_scale 1099 "$scale")" ] && [ $((mh + ft + fb)) -ge "$(at_scale 639 "$scale")" ] ||
    { echo "the window manager may shrink the window to $mw x $mh"; exit 1; }
  # And the manager lets the musician resize it.
  actions=$(xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
  grep -q _NET_WM_ACTION_RESIZE <<<"$actions" || { echo "the window manager offers no resize: $actions"; exit 1; }
else
  want_w=$(at_scale 1420 "$scale") want_h=$(at_scale 900 "$scale")
  [ "$w" = "$want_w" ] && [ "$h" = "$want_h" ] || { echo "the main window is not $want_w x $want_h"; cat "$log"; exit 1; }
  # Centred on the screen, to the physical pixel the scale allows.
  dx=$((x - (3840 - w) / 2)) dy=$((y - (2160 - h) / 2))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || { echo "the main window is not centred"; exit 1; }
fi
kill -TERM "$pid"
wait_for_end() {
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
wait_for_end || { echo "the program did not quit on SIGTERM"; exit 1; }
pid=
exit 0
