# Shell parts the sound tests and their loops share; sourced, never run.
#
# start_null_sink LOG: a PulseAudio of the caller's own with a null sink, its
#   pid added to the caller's `pids`, its output in LOG; ready when this
#   returns 0, 1 when it did not start (LOG then says why). Programs find it
#   through XDG_RUNTIME_DIR, Wine's sound driver included.
# busy_cores / stop_busy: every processor kept busy by a loop of the shell's
#   own, then freed; the loops' pids are in `busy`.

start_null_sink() {
  local log=$1
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=nullsink" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

busy=()
busy_cores() {
  for _ in $(seq "$(nproc)"); do
    ( while :; do :; done ) &
    busy+=($!)
  done
}
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null; done
  busy=()
}
