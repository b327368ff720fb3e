# Sourced by the tests that run the program under a window manager: a display
# of its own (so that its manager touches no other test), a fresh home, and
# the helpers those tests share. Exits 77 (skipped) without the tools.
# The screen is $screen when set before (as "WIDTHxHEIGHTxDEPTH"), else 1600 x 1000,
# at $dpi dots per inch when that is set.
# Sets: app, here, home, log, pid (empty until start_app), wm, xvfb.
app=$1
here=$(dirname "$0")
for tool in Xvfb openbox xdotool xprop xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
home=$(mktemp -d)
xvfb= wm= pid=
trap 'kill $pid $wm $xvfb 2>/dev/null; rm -rf "$home"' EXIT
# -noreset: the server would reset each time its last client leaves (the
# first xprop below, before the manager is in), and close whatever connects
# at that moment, the manager or the program.
Xvfb -displayfd 5 -screen 0 "${screen:-1600x1000x24}" ${dpi:+-dpi "$dpi"} -nolisten tcp -noreset 5>"$home/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "no display of our own"; exit 1; }
export DISPLAY=":$(head -n1 "$home/display")"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_NO_INPUT=1 KOBU_NO_WELCOME=1 \
  KOBU_UPDATE_URL="$home/no-update-feed.json" KOBU_SECOND_INSTANCE=1
# A temporary folder of its own: the take folder is in it.
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
log="$XDG_CONFIG_HOME/Kobu Studio/diagnostics.log"
# The main window's title: the program's name, after the project's once it has one.
main_title='(^|— )Kobu Studio$'

# Starts the window manager and waits until it has taken the display on (a
# busy machine can take many seconds): the root names the manager's window
# ("window id # ..."; before the manager, xprop says "no such atom on any
# window" or "not found").
start_wm() {
  openbox --sm-disable >"$home/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #' && return
    kill -0 "$wm" 2>/dev/null || { echo "the window manager ended before it took the display on:"; cat "$home/wm.log"; exit 1; }
    sleep 0.1
  done
  echo "the window manager did not come up within 30 s"
  exit 1
}
alive() { kill -0 "$pid" 2>/dev/null || { echo "the program ended: $1"; cat "$log"; exit 1; }; }
# Starts the program and waits until its window has painted.
# $app_env, when set, is put in the program's environment ("PATH=/nowhere").
start_app() {
  env ${app_env:-} "$app" "$@" &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "window: first paint, ready" "$log" 2>/dev/null && return 0
    alive "starting"
    sleep 0.1
  done
  echo "the window never painted"
  exit 1
}
# The program's own visible windows whose titles match $1 (its _NET_WM_PID:
# a title alone could be another program's).
own_windows() { timeout 5 xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null; }
# The id of the one visible window of the program whose title matches, after up to 10 s.
visible() {
  for _ in $(seq 1 "${2:-100}"); do
    local id
    id=$(own_windows "$1" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() {
  for _ in $(seq 1 "${2:-100}"); do
    [ -z "$(own_windows "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
# A window's content bounds on screen as "x y width height".
content_bounds() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
# True when the window with its frame lies inside the work area.
inside_work_area() {
  local x y w h fl fr ft fb ax ay aw ah
  read -r x y w h <<<"$(content_bounds "$1")"
  IFS=', ' read -r fl fr ft fb <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')"
  IFS=', ' read -r ax ay aw ah _ <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //')"
  [ $((x - fl)) -ge "$ax" ] && [ $((y - ft)) -ge "$ay" ] && [ $((x + w + fr)) -le $((ax + aw)) ] &&
    [ $((y + h + fb)) -le $((ay + ah)) ]
}
# Clicks into the first strip's empty wave (so the window and the main
# component have the keys) and presses the keys. On a busy machine the window
# manager can give the main window the focus only after the key went
# elsewhere: press again, as a user does, until the window titled $2 shows.
press_in_main() {
  local keys=$1 want=$2 main X Y WIDTH HEIGHT SCREEN WINDOW
  main=$(visible "$main_title") || { echo "no main window" >&2; return 1; }
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  for _ in 1 2 3 4 5 6; do
    timeout 5 xdotool mousemove $((X + 400)) $((Y + 230)) click 1
    sleep 0.3
    timeout 5 xdotool key "$keys"
    visible "$want" 50 && return 0
  done
  echo "no window titled $want after $keys" >&2
  return 1
}
open_settings() { press_in_main ctrl+comma ' settings'; }
# On a failure: says $1 with the round, prints what the manager and the
# program show (the stacking, each managed window's state, the settings
# window's map state when $settings names one, the windows shown, the
# diagnostics log) and ends the test.
windows_now() {
  echo "$1 (round $round)"
  [ -n "$wm" ] && ! kill -0 "$wm" 2>/dev/null && { echo "the window manager has ended:"; cat "$home/wm.log"; }
  xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    echo "$w \"$(xdotool getwindowname "$w")\" $(xprop -id "$w" WM_STATE _NET_WM_STATE | tr '\n' ' ')"
  done
  [ -n "${settings:-}" ] && echo "settings $settings: $(xwininfo -id "$settings" 2>&1 | grep -E 'Map State|error')"
  for w in $(timeout 5 xdotool search --onlyvisible --name .); do echo "shown: $w \"$(xdotool getwindowname "$w")\""; done
  cat "$log"
  exit 1
}
# Asks the window manager to close a window as its close button does, until it is gone.
close_by_wm() {
  for _ in 1 2 3 4 5 6 7 8; do
    python3 "$here/close_window.py" --ask-wm "$1"
    gone "$2" 50 && return 0
  done
  return 1
}
# Closes the main window and checks the program quit cleanly, within 30 s.
# When it does not, says which window was asked, the program's windows (each
# with its title and map state), what each of its threads waits in (with
# each one's stack when gdb is there) and whether the close was handled, so
# that a close sent elsewhere, unheard, or heard by a stuck program shows.
quit_app() {
  local asked
  asked=$(python3 "$here/close_window.py" --pid "$pid" "Kobu Studio" 10) || { echo "no main window to close"; exit 1; }
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within 30 s of its main window's close ($asked)"
    for w in $(timeout 5 xdotool search --all --pid "$pid" --name . 2>/dev/null); do
      printf '  window 0x%x "%s" %s\n' "$w" "$(xdotool getwindowname "$w")" \
        "$(xwininfo -id "$w" | awk '/Map State/ {print $3}')"
    done
    for t in /proc/"$pid"/task/*; do
      # The state follows the name in parentheses, which may hold spaces.
      echo "  thread $(cat "$t/comm" 2>/dev/null): $(sed 's/.*) //; s/ .*//' "$t/stat" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
    done
    # Where each thread stands, when gdb is there (and may attach).
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$pid" -batch -nx -ex 'thread apply all bt 20' 2>/dev/null | grep -E '^(Thread|#)' | sed 's/^/  /'
    fi
    grep -q "project: quit" "$log" || echo "  no \"project: quit\" in the log: the close never reached the window's handling"
    cat "$log"
    kill -9 "$pid"
    exit 1
  fi
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || { echo "exit status $status"; cat "$log"; exit 1; }
  grep -q "quit: device closed, shutdown complete" "$log" || { echo "no clean shut-down line"; cat "$log"; exit 1; }
}
