#!/usr/bin/env bash
# Starts the program on the test display and ends it with a signal, as a
# logout, a shutdown or a service manager does (SIGTERM) or Ctrl+C in a
# terminal (SIGINT): it quits through its ordinary path without a question.
#   quit_by_signal.sh APP TERM|INT clean|unsaved|offered
# clean: nothing unsaved; the end removes the running flag and the autosave.
# unsaved: a player's mode changed at start; the work is written to the
# autosave and the running flag stays, so that the next start offers it.
# offered: the last run left its snapshot and the offer to restore it is
# showing, unanswered, when the signal comes: the snapshot and the flag stay,
# and the next start offers the same snapshot again.
set -u
signal=$2 work=$3
source "$(dirname "$0")/app_common.sh"
export KOBU_GUIDE=off
[ "$work" = unsaved ] && export KOBU_MODE=S
snapshot=$data/Recovery/autosave.kobu
if [ "$work" = offered ]; then
  mkdir -p "$data/Recovery"
  : > "$data/Recovery/running.flag"
  printf '{\r\n  "version": 1,\r\n  "bpm": 91\r\n}' > "$snapshot"
  cp "$snapshot" "$home/snapshot.kept"
fi
# A job a script starts in the background ignores SIGINT (and the program
# leaves an ignored signal ignored): start it with the default handling, as
# a terminal does.
start_and_signal() {
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' "$app" &
  pid=$!
  wait_ready
  kill -s "$signal" "$pid"
  wait_end "on SIG$signal"
}
start_and_signal
cat "$log"
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "quit: SIG$signal from the system, quitting without a question" "$log" || fail "no line for the signal"
grep -q "quit: device closed, shutdown complete" "$log" || fail "no clean shut-down line"
if [ "$work" = clean ]; then
  grep -q "quit: window closed, sentinel cleared" "$log" || fail "the sentinel was not cleared"
  [ ! -e "$data/Recovery/running.flag" ] || fail "the running flag stayed"
  [ ! -e "$data/Recovery/autosave.kobu" ] || fail "an autosave of nothing"
elif [ "$work" = offered ]; then
  for start in first second; do
    grep -q "recovery: offering last run's autosave" "$log" || fail "the $start start did not offer the snapshot"
    grep -q "quit: window closed, the last run's autosave kept: its offer was not answered" "$log" \
      || fail "no line for the unanswered offer"
    cmp -s "$snapshot" "$home/snapshot.kept" || fail "the snapshot on offer was changed or removed"
    [ -e "$data/Recovery/running.flag" ] || fail "the running flag went: the next start would not offer the snapshot"
    [ $start = second ] && break
    # Each start reads a log of its own: the wait for the window looks for its line.
    mv "$log" "$home/first.log"
    start_and_signal
    cat "$log"
    [ "$status" -eq 0 ] || fail "exit status $status"
  done
else
  grep -q "quit: window closed, unsaved work kept in the autosave for the next start" "$log" || fail "no line for the kept work"
  [ -s "$data/Recovery/autosave.kobu" ] || fail "no autosave of the unsaved work"
  [ -e "$data/Recovery/running.flag" ] || fail "the running flag went: the next start would not offer the work"
fi
exit 0
