# Sourced by the tests that run the program on the shared test display with a
# fresh home: the environment, the display's atoms held, and waits for the
# window and for the end. Sets: app, here, home, holder, log, data, pid.
app=$1
here=$(dirname "$0")
home=$(mktemp -d)
holder= pid=
trap 'rm -rf "$home"; [ -n "$holder" ] && kill "$holder" 2>/dev/null' EXIT
# KOBU_SECOND_INSTANCE: a copy of the program started by a parallel test holds
# the single-instance lock, and without it this start would end at once.
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_NO_INPUT=1 KOBU_UPDATE_URL="$home/no-update-feed.json" \
  KOBU_SECOND_INSTANCE=1
# No real-time thread, as in the test programs: a program at real-time
# priority holds cores of a machine other tests share (realtime_thread.sh
# asks for it again).
export KOBU_REALTIME=0
# A temporary folder of its own too: the take folder is in it, and a start
# looks there for what earlier runs kept.
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
data="$XDG_CONFIG_HOME/Kobu Studio"
log="$data/diagnostics.log"

coproc HOLD { exec python3 "$here/close_window.py" --prepare; }
holder=$HOLD_PID
read -r -t 10 ready <&"${HOLD[0]}" || { echo "no test display"; exit 1; }

# Waits until the program says its window painted: a request sent during a
# slow start-up can sit unread in the display queue.
wait_ready() {
  for _ in $(seq 1 600); do
    grep -q "window: first paint, ready" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the program never said its window was ready"
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# Waits up to a minute for the program to end (what it was asked: $1) and
# sets status to its exit status: a sanitized program on a busy machine can
# take well over ten seconds to shut down. The bound only ends a failing wait.
wait_end() {
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit $1"
    kill -9 "$pid"
    exit 1
  fi
  wait "$pid"
  status=$?
}

fail() { echo "$1"; exit 1; }

# Sends the program a signal ($1, as a logout or a service manager does),
# waits for its end (what it was asked: $2), shows its log and fails unless
# it exited 0.
end_by_signal() {
  kill -s "$1" "$pid"
  wait_end "$2"
  cat "$log"
  [ "$status" -eq 0 ] || fail "exit status $status"
}
