#!/usr/bin/env bash
# With KOBU_AI_DRY=1 the program runs the producer headless against the fake
# model: no window, no audio device; it prints to standard output and exits
# with the run's status, 0 after "===== done =====" and 3 after the
# producer's fallback.
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A dry run takes no single-instance lock: a copy of the program open beside
# it (a parallel test's, a musician's own) changes nothing.
unset KOBU_SECOND_INSTANCE
export HOME="$home" XDG_CONFIG_HOME="$home/.config" KOBU_AI_DRY=1
unset KOBU_BUILD
timeout 60 "$app" > "$home/out.txt"
status=$?
log="$XDG_CONFIG_HOME/Kobu Studio/diagnostics.log"
head -c 600 "$home/out.txt"; echo; tail -c 600 "$home/out.txt"; echo
head -n 1 "$home/out.txt" | grep -q 'Brief: "dark disco with a bass that leads"' || { echo "no opening line with the default brief"; exit 1; }
case $status in
  0) tail -n 1 "$home/out.txt" | grep -qx '===== done =====' || { echo "status 0 without the done line"; exit 1; } ;;
  3) grep -q '^===== FALLBACK: ' "$home/out.txt" || { echo "status 3 without the fallback line"; exit 1; } ;;
  *) echo "exit status $status"; exit 1 ;;
esac
if grep -q "window: first paint\|quit: window closed" "$log" 2>/dev/null; then echo "the dry run opened a window or a device"; exit 1; fi
exit 0
