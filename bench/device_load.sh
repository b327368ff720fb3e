#!/usr/bin/env bash
# The 2x load case on the program's real device path, beside the paced case
# it stands for: a PulseAudio server of this script's own with a null sink
# (as the app's sound-server test starts one), the default device through
# ALSA's pulse plugin, and the benchmark on the first eight processors (the
# load case's 16 busy processes there are twice the cores).
#   bench/device_load.sh build/bench/bench_engine [load: 2, or 0 for none]
# The server runs as a desktop's does (real-time at its own priority 5 where
# the system grants it, nice -11: its defaults), with its log timed: a block
# of the program's stream that reached the server too late is a gap the
# listener hears that neither the rings nor the device count, and the script
# counts the server's own word for it ("Implicit underrun") within the
# benchmark's timed minute.
set -u
bench=$1
home=$(mktemp -d)
source "$(dirname "$0")/../app/tests/private_sound_server.sh"
server_options="--log-level=debug --log-time=1"
start_server || { echo "pulseaudio cannot start here: $(tail -n 3 "$srv/server.log" 2>/dev/null)"; exit 1; }
# The server's start on the monotonic clock, which the benchmark's times are on.
started=$(python3 -c "import os,time; f=open('/proc/$server/stat').read().rsplit(')',1)[1].split(); \
print(int(f[19])/os.sysconf('SC_CLK_TCK')-time.clock_gettime(time.CLOCK_BOOTTIME)+time.clock_gettime(time.CLOCK_MONOTONIC))")
load=${2:-2}
filter="^deviceLoad/load:$load/"
# At twice the cores, beside the paced case of the same load.
[ "$load" = 2 ] && filter="$filter|^fullLoad/block:64/parallel:1/mode:2/busy:16/rt:1/"
KOBU_BENCH_WINDOW="$home/window" taskset -c 0-7 "$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=false
echo "sound server: $(chrt -p "$(ls /proc/"$server"/task | tail -n 1)" 2>/dev/null | tr '\n' ' ')"
[ -s "$home/window" ] && python3 - "$started" "$home/window" "$srv/server.log" <<'PY'
import re, sys
started = float(sys.argv[1])
first, last = map(float, open(sys.argv[2]).read().split())
times = [started + float(m.group(1)) for m in
         (re.match(r'\(\s*([\d.]+)\|.*Implicit underrun', l) for l in open(sys.argv[3])) if m]
inside = [t for t in times if first <= t <= last]
print("deviceLoad: the sound server found the program's stream short %d times in the timed %.0f s "
      "(%d in all, the start's included)" % (len(inside), last - first, len(times)))
PY
