#!/usr/bin/env bash
# Opens the project file that holds every key, absurd numbers among them (a
# part of 2147483647 hundredths of a bar, a sample tempo of 1e20), in the
# program on the test display with the rolls shown, and checks that the
# window paints, the log names what was brought into range, and a SIGTERM
# ends the program as always.
#   open_absurd_project.sh APP PROJECT
set -u
project=$2
source "$(dirname "$0")/app_common.sh"
export KOBU_GUIDE=off KOBU_OPEN="$project" KOBU_CARD_VIEW=1,2,3,4
"$app" &
pid=$!
wait_ready
end_by_signal TERM "on SIGTERM"
grep -q "project: opened $(basename "$project")" "$log" || fail "the project was not opened"
grep -q 'project: "seqLengthBarsX100" 2147483647 is outside -3200..3200, read as 3200' "$log" \
  || fail "no line for the part length brought into range"
grep -q 'project: "sampleBpm" .* is outside 20..999, read as 999' "$log" || fail "no line for the sample tempo"
grep -q "quit: device closed, shutdown complete" "$log" || fail "no clean shut-down line"
exit 0
