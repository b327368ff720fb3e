#!/usr/bin/env bash
# The audio thread at real-time priority where the system grants it:
#   1. the program starts with no sound server: its internal clock's thread
#      reads SCHED_FIFO or SCHED_RR in chrt -p, as the log line says;
#   2. a PulseAudio server of this script's own starts: the program plays
#      through it, and the framework's ALSA thread (the one the program's
#      blocks run on) reads SCHED_FIFO or SCHED_RR, as the log line says;
#      the ahead threads read real-time one priority below it.
# Exits 77 (skipped) where this user may not run a real-time thread (no
# rtprio limit, not root), or pulseaudio cannot start here.
set -u
source "$(dirname "$0")/app_common.sh"
unset KOBU_REALTIME # the real thing

skip() { echo "skipped: $1"; exit 77; }
fail() {
  echo "FAILED: $1"
  echo "--- diagnostics.log"; cat "$log" 2>/dev/null
  echo "--- threads"; for t in /proc/"$pid"/task/*; do echo "$(cat "$t/comm") $(chrt -p "${t##*/}" 2>&1 | tr '\n' ' ')"; done
  exit 1
}
for tool in pulseaudio pactl chrt sox; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done
chrt -f 1 true 2>/dev/null \
  || skip "this user may not run a real-time thread here (rtprio limit $(ulimit -r), not root): the program stays at normal priority and its log says why"

source "$here/private_sound_server.sh"
# Threads by name: the framework's ALSA thread, the first ahead thread.
thread_named() {
  for t in /proc/"$pid"/task/*; do
    [ "$(cat "$t/comm" 2>/dev/null)" = "$1" ] && { echo "${t##*/}"; return 0; }
  done
  return 1
}
# The thread named $1 runs real-time as the last log line holding $2 says;
# sets priority to its priority.
real_time_as_said() {
  line_within 200 "$log" "$2" || fail "no log line \"$2\""
  local said tid policy
  said=$(grep -F "$2" "$log" | tail -n 1)
  tid=$(thread_named "$1") || fail "no thread \"$1\" in the program"
  policy=$(chrt -p "$tid" | sed -n 's/.*scheduling policy: //p')
  priority=$(chrt -p "$tid" | sed -n 's/.*scheduling priority: //p')
  case "$policy" in
    SCHED_FIFO|SCHED_RR) ;;
    *) fail "the thread \"$1\" runs at $policy (the log: $said)" ;;
  esac
  case "$said" in
    *"real-time priority $priority ($policy)"*) echo "$1: $said" ;;
    *) fail "the log line names no $policy priority $priority: $said" ;;
  esac
}

# 1. No server: the internal clock paces the engine.
sox -n -r 48000 -c 2 "$home/loop.wav" synth 2 sine 220 vol 0.5
KOBU_LOAD="$home/loop.wav" KOBU_AUTOPLAY=1 KOBU_GUIDE=off "$app" &
pid=$!
wait_ready
real_time_as_said "kobu-clock" "audio: the internal clock runs at "

# 2. The server comes: the device's thread.
start_server || skip "pulseaudio cannot start here: $(tail -n 3 "$srv/server.log" 2>/dev/null)"
real_time_as_said "JUCE ALSA" "audio: the audio thread runs at "

# The ahead threads follow within a pass of theirs.
for _ in $(seq 1 100); do
  grep -qF "stretch: the ahead threads run at real-time" "$log" && break
  sleep 0.1
done
ahead=$(thread_named "kobu-ahead-0") || fail "no ahead thread in the program"
ahead_priority=$(chrt -p "$ahead" | sed -n 's/.*scheduling priority: //p')
[ "$ahead_priority" = "$((priority - 1))" ] || fail "the ahead thread runs at priority $ahead_priority, not one below $priority"

kill -s TERM "$pid"
wait_end "on SIGTERM"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok"
exit 0
