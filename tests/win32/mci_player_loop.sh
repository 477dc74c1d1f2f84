#!/usr/bin/env bash
# The MCI player's sounds one after another on a real sound server (a
# PulseAudio of our own with a null sink), in several runs of
# test_mci_player's loop case, every other run with each processor kept
# busy: no run may crash (under Wine a device released from its own end
# notice unloaded the driver under its playback thread now and then).
#
# usage: mci_player_loop.sh PREFIX TEST_MCI_PLAYER_EXE [RUNS] [SOUNDS_PER_RUN]
# Prints one line per run and a summary; exit 1 when a run failed or
# crashed, 77 (skipped) when a tool is missing.
set -uo pipefail
prefix=$(realpath -m "${1:?usage: mci_player_loop.sh PREFIX EXE [RUNS] [SOUNDS]}")
exe=$(realpath -m "${2:?usage: mci_player_loop.sh PREFIX EXE [RUNS] [SOUNDS]}")
runs=${3:-4}
sounds=${4:-50}

for tool in wine wineserver pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tokinoe-mci-XXXXXX)
pids=()
source "$(dirname "$0")/../support/sound-and-load.sh"
cleanup() {
  stop_busy
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
# Wine's sound driver finds our PulseAudio through the runtime folder.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A server left from elsewhere would not see our sound server.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
start_null_sink "$work/pulse.log" || { echo "PulseAudio did not start: $(cat "$work/pulse.log")"; exit 1; }
# The session's first program hands its outputs to Wine's own processes.
start_session() {
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
start_session

failed=0
crashed=0
for run in $(seq "$runs"); do
  load=idle
  if (( run % 2 == 0 )); then
    load=busy
    busy_cores
  fi
  start=$(date +%s.%N)
  TOKINOE_MCI_PLAYS=$sounds TOKINOE_MCI_SOUND=1 wine "$exe" \
    --gtest_filter=MciPlayer.SoundsOneAfterAnotherClosedFromTheirNotices \
    </dev/null >"$work/run.log" 2>&1 &
  test_pid=$!
  # A crash starts Wine's debugger, which would keep the program for good:
  # the session goes at once, and the next run starts another.
  status=
  for _ in $(seq 3000); do
    if ! kill -0 "$test_pid" 2>/dev/null; then
      wait "$test_pid"
      status=$?
      break
    fi
    if grep -q 'Unhandled' "$work/run.log"; then
      status=crash
      wineserver -k 2>/dev/null
      wait "$test_pid" 2>/dev/null
      wineserver -w 2>/dev/null
      start_session
      break
    fi
    sleep 0.1
  done
  if [[ -z $status ]]; then
    status=timeout
    kill "$test_pid" 2>/dev/null
    wait "$test_pid" 2>/dev/null
  fi
  stop_busy
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  summary=$(grep -m1 'sounds ended' "$work/run.log")
  if [[ $status == crash ]]; then
    crashed=$((crashed + 1))
    echo "run $run ($load): CRASHED after ${seconds}s: $(grep -m1 'Unhandled' "$work/run.log")"
  elif [[ $status != 0 ]]; then
    failed=$((failed + 1))
    echo "run $run ($load): FAILED, status $status after ${seconds}s"
    grep -A3 'Failure\|FAILED' "$work/run.log" | head -20
  else
    echo "run $run ($load): $summary in ${seconds}s"
  fi
done
echo "$runs runs of $sounds sounds: $crashed crashed, $failed failed otherwise"
(( crashed == 0 && failed == 0 ))
