#!/usr/bin/env bash
# The sound card that goes away, against a real sound server: a PulseAudio
# server of this script's own (its own runtime folder, a null sink, reached
# through ALSA's pulse plugin as on a Debian desktop), which no other program
# and no server of the system shares.
#   1. the program plays a loop; the sink's monitor has sound;
#   2. its block size changes while it plays: no failure, and sound again;
#   3. the server is stopped (SIGSTOP) for 5 s: the window says so and
#      takes keys while it is stopped, and the monitor has sound again once
#      it goes on;
#   4. the server is killed (SIGKILL): within 2 s the log and the status line
#      say so;
#   5. the server starts again: within 10 s the monitor has sound again;
#   6. the program starts with no server, and one starts 5 s later: within
#      10 s of it the monitor has sound.
# Exits 77 (skipped) where pulseaudio is missing or cannot start.
set -u
source "$(dirname "$0")/app_common.sh"

skip() { echo "skipped: $1"; exit 77; }
fail() {
  echo "FAILED: $1"
  echo "--- diagnostics.log"; cat "$log" 2>/dev/null
  echo "--- status line"; cat "$status_dump" 2>/dev/null
  echo "--- server"; tail -n 20 "$srv/server.log" 2>/dev/null
  echo "--- sinks"; pactl list sinks short 2>&1
  echo "--- streams"; pactl list sink-inputs 2>&1
  exit 1
}
for tool in pulseaudio pactl parec sox xdotool; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done

source "$here/private_sound_server.sh"
pid= status_dump=

# Starts the server and checks that the program plays through it within
# 10 s, and says so ($1: what brought the server).
server_heard() {
  start_server || fail "the server did not start ($1)"
  sound_within 10 || fail "no sound within 10 s of $1"
  line_within 20 "$log" "audio: back on " || fail "no log line for $1"
  grep -qF "note: audio: back on " "$status_dump" || fail "the status line said nothing of $1"
  own_stream || fail "no stream of the program (pid $pid) on the server after $1"
}

# The monitor's loudness over about one second (RMS of 16-bit samples).
loudness() {
  timeout 1.5 parec -d kobu_test.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=50 \
    >"$srv/heard.raw" 2>/dev/null
  python3 -c 'import array, math, sys
a = array.array("h", open(sys.argv[1], "rb").read()[48000:])
print(int(math.sqrt(sum(x * x for x in a) / len(a))) if a else 0)' "$srv/heard.raw"
}

# Waits up to $1 seconds for sound on the monitor.
sound_within() {
  local deadline=$(($(date +%s) + $1))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    [ "$(loudness)" -gt 300 ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
  done
  return 1
}

# Waits up to $1 seconds (tenths) for more than $4 lines holding $3 in $2.
line_after() {
  for _ in $(seq 1 "$1"); do
    [ "$(grep -cF -- "$3" "$2" 2>/dev/null)" -gt "$4" ] && return 0
    sleep 0.1
  done
  return 1
}

# The program's own stream on the server: a sink input of its process.
own_stream() {
  pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$pid\""
}

# Starts the program playing a one-bar loop, with its status line written
# to a file; waits for its window, found by its process id.
start_program() {
  export XDG_CONFIG_HOME="$home/$1"
  data="$XDG_CONFIG_HOME/Kobu Studio"
  log="$data/diagnostics.log"
  status_dump="$home/$1-status.txt"
  KOBU_LOAD="$home/loop.wav" KOBU_AUTOPLAY=1 KOBU_GUIDE=off KOBU_STATUS_DUMP="$status_dump" "$app" &
  pid=$!
  wait_ready
  for _ in $(seq 1 100); do
    [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "no window of the program (pid $pid)"
}

# The window takes keys: Ctrl+, opens the settings window (the pointer in
# the main window's top left corner, over no control; with no window manager
# the keys go to the window under the pointer).
answers_keys() {
  local win X Y WIDTH HEIGHT SCREEN WINDOW
  win=$(xdotool search --onlyvisible --pid "$pid" --name 'Kobu Studio$' 2>/dev/null | head -n 1)
  [ -n "$win" ] || return 1
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$win")"
  timeout 5 xdotool mousemove $((X + 3)) $((Y + 3))
  timeout 5 xdotool key ctrl+comma
  for _ in $(seq 1 30); do
    [ -n "$(xdotool search --onlyvisible --pid "$pid" --name ' settings$' 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

stop_program() {
  kill -s TERM "$pid"
  wait_end "on SIGTERM"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
}

start_server || skip "pulseaudio cannot start here: $(tail -n 3 "$srv/server.log" 2>/dev/null)"
sox -n -r 48000 -c 2 "$home/loop.wav" synth 2 sine 220 vol 0.5

trouble="the sound card stopped answering — trying again"

# 1. Sound through the server.
KOBU_BLOCK_SIZE=512@8 start_program run-a
sound_within 20 || fail "no sound on the monitor"
own_stream || fail "no stream of the program (pid $pid) on the server"

# 2. A block-size change while playing, asked 8 s after the start as
#    Settings > I/O asks it: the device takes it, no failure, sound again.
#    The monitor is recorded across it, and the gap printed (how long it is
#    depends on the machine's load, so only the 5 s bound is held).
parec -d kobu_test.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20 >"$srv/change.raw" 2>/dev/null &
recorder=$!
line_within 300 "$log" "hooks: block size 512 fr asked for" || fail "the block size was not asked for"
line_within 50 "$log" "block 512 fr" || fail "the device did not take the new block size"
sound_within 5 || fail "no sound within 5 s of the block-size change"
kill "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
grep -F "audio: " "$log" | grep -qF " failed: " && fail "a block-size change was taken for a failure"
python3 -c 'import array, sys
a = array.array("h", open(sys.argv[1], "rb").read())
window = 960  # 10 ms of both channels
quiet = [sum(x * x for x in a[i:i + window]) < 300 * 300 * window for i in range(0, len(a) - window, window)]
longest = run = 0
for q in quiet:
    run = run + 1 if q else 0
    longest = max(longest, run)
print("block-size change: the monitor was silent for %d ms at most" % (longest * 10))' "$srv/change.raw"

# 3. The server stops (SIGSTOP) for 5 s, as a hung server does: the
#    program's window goes on (the status line, written by the window's own
#    thread, says the card stopped answering while the server is still
#    stopped), and the sound is back once the server goes on.
stopped_at=$(date +%s%N)
kill -STOP "$server"
line_within 45 "$status_dump" "note: $trouble" || { kill -CONT "$server"; fail "the window said nothing while the server hung"; }
answers_keys || { kill -CONT "$server"; fail "the window took no keys while the server hung"; }
sleep "$(python3 -c "import sys; print(max(0, 5 - ($(date +%s%N) - $stopped_at) / 1e9))")"
kill -CONT "$server"
sound_within 15 || fail "no sound within 15 s of the stopped server going on"
line_within 100 "$log" "audio: back on " || fail "no log line for the stopped server going on"

# 4. The server dies without a word.
logged=$(grep -cF "$trouble" "$log") noted=$(grep -cF "note: $trouble" "$status_dump")
kill_server
line_after 20 "$log" "$trouble" "$logged" || fail "no log line within 2 s of the kill"
line_after 20 "$status_dump" "note: $trouble" "$noted" || fail "the status line said nothing within 2 s"
grep -qF "device: Kobu Studio 0.2.0  ·  $trouble" "$status_dump" || fail "the device line did not say so"

# 5. The server comes back.
server_heard "the server's return"
stop_program

# 6. A server that starts after the program.
kill_server
start_program run-b
sleep 5
server_heard "a server started after the program"
stop_program

echo "ok"
exit 0
