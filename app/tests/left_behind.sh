#!/usr/bin/env bash
# Starts the program where earlier runs left things behind: the staging files
# of saves a kill cut short (a project's, the autosave's, a settings file's, a
# take's private temporary) and a whole master take in the take folder that
# no project names. Checks that the staging files are gone, the take is still
# there and is offered, and that the program then ends as always.
set -u
source "$(dirname "$0")/app_common.sh"
export KOBU_GUIDE=off
takes="$TMPDIR/Kobu Studio takes $(id -u)"
mkdir -p -m 700 "$takes" "$data/Recovery" "$home/Music"
leftovers=("$data/Recovery/.autosave.kobu.writing" "$data/tags.csv.writing" "$home/Music/.Untitled.kobu.saving"
  "$takes/.Kobu Studio master 2026-01-01 09-00-00.wav.Ab3xZ9")
for f in "${leftovers[@]}"; do printf 'half a file' > "$f"; done
take="$takes/Kobu Studio master 2026-01-01 10-00-00.wav"
python3 - "$take" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(3); w.setframerate(48000)
    w.writeframes(bytes(6 * 4800))
PY
touch -d '1 hour ago' "${leftovers[@]}" "$take"
"$app" &
pid=$!
wait_ready
for _ in $(seq 1 300); do
  grep -q "takes: a take of an earlier run was kept: $take" "$log" && break
  sleep 0.1
done
end_by_signal TERM "on SIGTERM"
grep -q "takes: a take of an earlier run was kept: $take" "$log" || fail "the kept take was not offered"
for f in "${leftovers[@]}"; do
  [ ! -e "$f" ] || fail "a staging file stayed: $f"
  grep -qF "start: cleared what a killed save left: $f" "$log" || fail "no line for $f"
done
[ -s "$take" ] || fail "the kept take went"
grep -q "quit: device closed, shutdown complete" "$log" || fail "no clean shut-down line"
exit 0
