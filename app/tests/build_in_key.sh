#!/usr/bin/env bash
# A track built in D minor through a stand-in service, as a musician builds
# one: the key kept in the desktop's keyring (a keyring of this test's own,
# on a session bus of its own), the program under a window manager on a
# display of its own, pointed at fake_ai_service.py on the loopback address
# by KOBU_AI_SERVICE. The brief is typed into the prompt bar and CREATE is
# pressed with the pointer. The plan puts the ARP on strip 7, a strip the
# plan's key moves while it is still an empty loop strip; once the build is
# done the CREATE panel renders the strips, and the ARP strip's render is
# listened to with aubionotes: every note it plays is in D minor (a strip
# that kept the key's move would play them a tone higher), and it plays more
# than a few.
# Exit 77 (skipped) without Xvfb, openbox, xdotool, dbus-run-session,
# gnome-keyring-daemon, secret-tool or aubionotes.
set -u
for tool in dbus-run-session gnome-keyring-daemon secret-tool aubionotes; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
# A session bus of our own that starts no service on demand, so that neither
# the key nor the program's lookups reach the user's keyring.
if [ -z "${KOBU_TRIAL_ON_OWN_BUS:-}" ]; then
  KOBU_TRIAL_ON_OWN_BUS=1 exec dbus-run-session \
    --config-file="$(dirname "$0")/../../engine/testing/private-session-bus.conf" -- "$0" "$@"
fi
source "$(dirname "$0")/wm_common.sh"
server= keyring=
trap 'kill $pid $wm $xvfb $server $keyring 2>/dev/null; rm -rf "$home"' EXIT

# The keyring: a login collection made and unlocked with a test password.
mkdir -p "$home/run" && chmod 700 "$home/run"
export XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share"
printf 'trial-password' | env -u DISPLAY gnome-keyring-daemon --foreground --unlock --components=secrets >"$home/keyring.log" 2>&1 &
keyring=$!
key="sk-proj-LocalTrial$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
stored=
for _ in $(seq 1 100); do
  printf '%s' "$key" | secret-tool store --label="Kobu Studio — OpenAI API key" application kobu-studio provider openai \
    2>/dev/null && { stored=1; break; }
  sleep 0.1
done
[ -n "$stored" ] || { echo "skipped: no keyring of our own would take the key"; cat "$home/keyring.log"; exit 77; }

# The stand-in service.
python3 "$here/fake_ai_service.py" --port-file "$home/port" --log "$home/calls.jsonl" --key "$key" &
server=$!
for _ in $(seq 1 100); do [ -s "$home/port" ] && break; sleep 0.1; done
[ -s "$home/port" ] || { echo "the stand-in service did not start"; exit 1; }
export KOBU_AI_SERVICE="http://127.0.0.1:$(cat "$home/port")"

# A library of one kick, so that CREATE builds from the brief; renders go to
# a folder of the test's.
data="$XDG_CONFIG_HOME/Kobu Studio"
mkdir -p "$data" "$home/renders"
printf '%s' "$home/renders" >"$data/render-folder.txt"
printf '%s\r\n' "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as" \
  "kick.wav,OneShot,0.65,,,0.00,,0.00,kick,0.95,,0.00,$home/kick.wav,,,0.00,,,kind:duration,,0.03,0.37,0.30,0.37,," \
  >"$data/tags.csv"
# The CREATE panel's render of every strip, 45 s after the window was made:
# well after the build is done, also for a sanitized program on a busy machine.
export KOBU_CREATE_RENDER="${KOBU_TRIAL_RENDER:-1@45000}"

start_wm
start_app
main=$(visible "$main_title") || { echo "no main window"; exit 1; }
read -r mx my _ <<<"$(content_bounds "$main")"
brief="dark trance in D minor with an arp"
# On a busy machine the manager can hand the window the keys only after the
# first letters went elsewhere: type the brief again, as a user would.
for _ in 1 2 3; do
  timeout 5 xdotool mousemove $((mx + 813)) $((my + 50)) click 1 # the brief field
  sleep 0.7
  timeout 5 xdotool key ctrl+a BackSpace
  timeout 5 xdotool type --delay 40 "$brief"
  sleep 0.3
  timeout 5 xdotool mousemove $((mx + ${KOBU_TRIAL_CREATE_X:-1165})) $((my + 50)) click 1 # CREATE
  for _ in $(seq 1 50); do grep -q "build: \"$brief\"" "$log" && break; sleep 0.1; done
  grep -q "build: \"$brief\"" "$log" && break
done
grep -q "build: \"$brief\"" "$log" || { echo "the typed brief was not built"; tail -n 40 "$log"; exit 1; }
for _ in $(seq 1 300); do grep -q "build: done" "$log" && break; alive "building"; sleep 0.1; done
grep -q "build: done" "$log" || { echo "the build did not finish"; tail -n 40 "$log"; exit 1; }
grep -q "build: strip 7 ARP written by the engine" "$log" || { echo "no ARP on strip 7"; tail -n 60 "$log"; exit 1; }
grep "key pitch: strip [678] " "$log"

# The render of every strip, then the ARP strip's file (strip 7).
for _ in $(seq 1 900); do grep -q "create panel: render" "$log" && break; alive "waiting for the render"; sleep 0.1; done
grep -q "create panel: render" "$log" || { echo "the CREATE panel did not render"; tail -n 40 "$log"; exit 1; }
done_at=$(grep -n "build: done" "$log" | head -n1 | cut -d: -f1)
render_at=$(grep -n "create panel: render" "$log" | head -n1 | cut -d: -f1)
[ "$render_at" -gt "$done_at" ] || { echo "the render began before the build was done (a slow start: raise KOBU_TRIAL_RENDER)"; exit 1; }
arp=
for _ in $(seq 1 600); do
  arp=$(ls "$home/renders"/*.wav 2>/dev/null | grep -E '/0?7 [^/]*\.wav$' | head -n1)
  [ -n "$arp" ] && break
  alive "rendering"
  sleep 0.1
done
ls -l "$home/renders"
[ -n "$arp" ] || { echo "no render of the ARP strip"; tail -n 40 "$log"; exit 1; }
# Each note aubio hears, as its pitch class: D minor is D E F G A A# C.
aubionotes -i "$arp" 2>/dev/null | awk 'NF == 3 { n = int($1 + 0.5); print n % 12 }' >"$home/classes"
heard=$(wc -l <"$home/classes")
out=$(grep -cvxE '0|2|4|5|7|9|10' "$home/classes")
names=(C C# D D# E F F# G G# A A# B)
echo "ARP render $(basename "$arp"): $heard notes heard: $(sort -n "$home/classes" | uniq -c | while read -r c k; do printf '%s×%s ' "${names[$k]}" "$c"; done)"
[ "$heard" -ge 8 ] || { echo "the ARP strip played too few notes"; exit 1; }
[ "$out" -eq 0 ] || { echo "$out of $heard notes are out of D minor"; exit 1; }
echo "calls: $(sed 's/.*"call": "\([^"]*\)".*/\1/' "$home/calls.jsonl" | sort | uniq -c | tr -s ' ' | paste -sd,)"
# The program read the key from the keyring: every call carried it.
! grep -q '"key_ok": false' "$home/calls.jsonl" || { echo "a call came without the key stored in the keyring"; exit 1; }
# The built track is unsaved work: closing the window would ask about it.
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "passed"
