# Sourced (after app_common.sh) by the tests that play through a PulseAudio
# server of their own: its own runtime folder, a null sink "kobu_test",
# reached through ALSA's pulse plugin as on a Debian desktop, which no other
# program and no server of the system shares. Sets srv and server; gives
# start_server, kill_server and line_within. At the end the server, the
# program ($pid) and the display's holder ($holder) are killed and $home goes.
srv="$home/sound-server"
mkdir -p "$srv/runtime"
chmod 700 "$srv" "$srv/runtime"
server=
cleanup() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$server" ] && kill -9 "$server" 2>/dev/null
  [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

# Every client of the script (the program, parec, pactl) reaches this
# server only, and none starts a server of its own.
export PULSE_SERVER="unix:$srv/native" PULSE_RUNTIME_PATH="$srv/runtime" PULSE_STATE_PATH="$srv/state" \
  PULSE_CLIENTCONFIG="$srv/client.conf" PULSE_COOKIE="$srv/cookie"
echo "autospawn = no" >"$srv/client.conf"
cat >"$srv/server.pa" <<EOF
load-module module-null-sink sink_name=kobu_test rate=48000 channels=2
load-module module-native-protocol-unix socket=$srv/native auth-anonymous=1
set-default-sink kobu_test
EOF

# server_options: more of the server's options (a script's own log level).
start_server() {
  # shellcheck disable=SC2086
  pulseaudio -n -F "$srv/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disallow-module-loading ${server_options:-} --log-target=file:"$srv/server.log" &
  server=$!
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

kill_server() {
  kill -9 "$server"
  wait "$server" 2>/dev/null
  server=
}

# Waits up to $1 seconds (tenths) for a line holding $3 in the file $2.
line_within() {
  for _ in $(seq 1 "$1"); do
    grep -qF -- "$3" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
