#!/usr/bin/env bash
# A dry run stopped by a signal, Ctrl+C in a terminal (SIGINT) or a service
# manager (SIGTERM), ends with the status a shell gives a command that signal
# stopped, 130 or 143, never the 0 of a run that finished.
#   dry_run_stopped.sh APP INT|TERM
set -u
signal=$2
source "$(dirname "$0")/app_common.sh"
export KOBU_AI_DRY=1 KOBU_GROOVE_MEASURE=1
unset KOBU_BUILD
mkdir -p "$data" "$home/loops"
# Drum loops enough to keep the run measuring grooves for a while: the
# signal comes long before the run could end by itself. Each loop's clicks
# are a little softer than the last, so no two files hold the same bytes:
# copies of one sound are measured once.
python3 - "$home/loops" "$data/tags.csv" <<'PY'
import math, struct, sys, wave
folder, table = sys.argv[1], sys.argv[2]
rate, seconds = 22050, 8
def loop(level):
    frames = bytearray()
    for i in range(rate * seconds):
        t = i % (rate // 2)
        v = level * math.exp(-t / 60.0) * (1 if t % 2 == 0 else -1) if t < 400 else 0.0
        frames += struct.pack('<h', int(v * 32767))
    return frames
with open(table, 'w') as out:
    out.write('name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path\n')
    for n in range(40):
        frames = loop(0.9 - 0.005 * n)
        path = '%s/drum loop %03d.wav' % (folder, n)
        with wave.open(path, 'wb') as w:
            w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
        out.write('drum loop %03d.wav,Loop,0.95,,,0,,0,drum-loops,0.95,,0,%s\n' % (n, path))
PY
# A job a script starts in the background ignores SIGINT (and the program
# leaves an ignored signal ignored): start it with the default handling, as
# a terminal does.
python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
  "$app" > "$home/out.txt" &
pid=$!
# Stopped once it has begun: its opening line is out.
for _ in $(seq 1 400); do
  [ -s "$home/out.txt" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -s "$signal" "$pid"
wait_end "on SIG$signal"
head -c 400 "$home/out.txt"; echo; tail -n 3 "$log" 2>/dev/null
case $signal in INT) want=130 ;; TERM) want=143 ;; *) echo "no such signal: $signal"; exit 2 ;; esac
[ "$status" -eq "$want" ] || { echo "exit status $status, not $want"; exit 1; }
grep -q "quit: SIG$signal from the system, quitting without a question" "$log" || { echo "no line for the signal"; exit 1; }
exit 0
