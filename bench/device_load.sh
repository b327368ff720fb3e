#!/usr/bin/env bash
# The 2x load case on the program's real device path, beside the paced case
# it stands for: a PulseAudio server of this script's own with a null sink
# (as the app's sound-server test starts one), the default device through
# ALSA's pulse plugin, and the benchmark on the first eight processors (the
# load case's 16 busy processes there are twice the cores).
#   bench/device_load.sh build/bench/bench_engine [load: 2, or 0 for none]
set -u
bench=$1
home=$(mktemp -d)
source "$(dirname "$0")/../app/tests/private_sound_server.sh"
start_server || { echo "pulseaudio cannot start here: $(tail -n 3 "$srv/server.log" 2>/dev/null)"; exit 1; }
load=${2:-2}
filter="^deviceLoad/load:$load/"
# At twice the cores, beside the paced case of the same load.
[ "$load" = 2 ] && filter="$filter|^fullLoad/block:64/parallel:1/mode:2/busy:16/rt:1/"
taskset -c 0-7 "$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=false
