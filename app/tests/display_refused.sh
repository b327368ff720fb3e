#!/usr/bin/env bash
# A start whose display cannot be opened ends at once with one sentence that
# names the display and what to do, on standard error and in the log, exit
# status 1, and touches nothing an earlier run left (here a settings file and
# the staging file of a save a kill cut short, which an ordinary start
# clears). One case a row:
#   no_cookie     a display of our own that asks for a cookie; XAUTHORITY an empty file
#   wrong_cookie  the same display; XAUTHORITY holding another cookie
#   absent        a display number no server has
# and a dry run, which opens no window, still runs without any display.
# Exit 77 (skipped) without Xvfb or xauth.
set -u
app=$1
for tool in Xvfb xauth python3; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
home=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "$1"; exit 1; }
cookie() { python3 -c 'import secrets; print(secrets.token_hex(16))'; }

# The server reads every cookie its file holds, whatever display it names.
: >"$home/server.auth"
: >"$home/wrong.auth"
xauth -q -f "$home/server.auth" add :0 . "$(cookie)" || fail "xauth could not write the server's cookie"
Xvfb -displayfd 5 -auth "$home/server.auth" -screen 0 640x480x24 -nolisten tcp -noreset \
  5>"$home/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || fail "no display of our own"
guarded=":$(head -n1 "$home/display")"
: >"$home/empty.auth"
xauth -q -f "$home/wrong.auth" add "$guarded" . "$(cookie)" || fail "xauth could not write the wrong cookie"
absent=
for n in $(seq 700 799); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { absent=":$n"; break; }
done
[ -n "$absent" ] || { echo "skipped: no free display number"; exit 77; }

export HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" KOBU_NO_INPUT=1 KOBU_SECOND_INSTANCE=1 \
  KOBU_REALTIME=0 KOBU_UPDATE_URL="$home/no-update-feed.json" TMPDIR="$home/tmp"
unset KOBU_AI_DRY KOBU_BUILD
data="$XDG_CONFIG_HOME/Kobu Studio"
log="$data/diagnostics.log"

#     case          DISPLAY     XAUTHORITY          what Xlib says of the refusal
cases=("no_cookie|$guarded|$home/empty.auth|Authorization required"
       "wrong_cookie|$guarded|$home/wrong.auth|Invalid MIT-MAGIC-COOKIE-1 key"
       "absent|$absent|$home/empty.auth|")
for row in "${cases[@]}"; do
  IFS='|' read -r name display auth said <<<"$row"
  rm -rf "$HOME" "$TMPDIR"
  mkdir -p "$data/Recovery" "$TMPDIR"
  printf '{"theme": "LIGHT"}\n' >"$data/general.json"
  printf 'half a file' >"$data/Recovery/.autosave.kobu.writing"
  printf '2026-01-01 09:00:00  an earlier run\n' >"$log"
  touch -d '1 hour ago' "$data/Recovery/.autosave.kobu.writing"
  # The bound only ends a failing wait: the program answers long before it.
  DISPLAY="$display" XAUTHORITY="$auth" timeout -s KILL 90 "$app" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
  echo "== $name ($display): exit status $status"; cat "$home/err.txt"
  [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
  [ -z "$said" ] || grep -qF "$said" "$home/err.txt" || fail "$name: the display did not refuse the way this case sets up"
  sentence="Kobu Studio cannot open its window on the display \"$display\" (DISPLAY): "
  [ "$(grep -cF "$sentence" "$home/err.txt")" -eq 1 ] || fail "$name: not one sentence naming the display"
  grep -qF "set DISPLAY and XAUTHORITY" "$home/err.txt" || fail "$name: the sentence says nothing to do"
  grep -qF "start: $sentence" "$log" || fail "$name: the log has no line for it"
  head -n1 "$log" | grep -qx '2026-01-01 09:00:00  an earlier run' || fail "$name: the earlier log went"
  grep -q 'window: first paint' "$log" && fail "$name: a window painted"
  [ "$(cat "$data/general.json")" = '{"theme": "LIGHT"}' ] || fail "$name: the settings file changed"
  [ -e "$data/Recovery/.autosave.kobu.writing" ] || fail "$name: the start cleared what an earlier run left"
  [ -s "$home/out.txt" ] && fail "$name: it wrote to standard output: $(head -c 300 "$home/out.txt")"
done

# A dry run has no window: the absent display changes nothing for it.
rm -rf "$HOME" "$TMPDIR"
mkdir -p "$TMPDIR"
DISPLAY="$absent" KOBU_AI_DRY=1 timeout -s KILL 120 "$app" >"$home/out.txt" 2>"$home/err.txt"
status=$?
echo "== dry run ($absent): exit status $status"
grep -F "cannot open its window" "$home/err.txt" && fail "the dry run was refused"
case $status in
  0) tail -n 1 "$home/out.txt" | grep -qx '===== done =====' || fail "the dry run ended 0 without its done line" ;;
  3) grep -q '^===== FALLBACK: ' "$home/out.txt" || fail "the dry run ended 3 without its fallback line" ;;
  *) tail -c 600 "$home/out.txt"; fail "the dry run's exit status $status" ;;
esac
exit 0
