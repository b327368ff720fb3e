#!/usr/bin/env bash
# With KOBU_AI_DRY set the program runs headless: no window, no audio device,
# and it exits with the status the dry run reports (non-zero while the
# producer is not in the build).
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Another copy of the program started by a parallel test (or a musician's own
# copy) holds the single-instance lock, and a second start would hand its
# command line over and end at once with status 0: allow a second instance.
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_AI_DRY=1 KOBU_SECOND_INSTANCE=1
unset KOBU_BUILD
timeout 60 "$app"
status=$?
log="$XDG_CONFIG_HOME/Kobu Studio/diagnostics.log"
cat "$log" 2>/dev/null
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "exit status $status"; exit 1; }
grep -q 'dry run: "dark disco with a bass that leads"' "$log" || { echo "no dry-run line with the default brief"; exit 1; }
if grep -q "window: first paint\|quit: window closed" "$log"; then echo "the dry run opened a window or a device"; exit 1; fi
exit 0
