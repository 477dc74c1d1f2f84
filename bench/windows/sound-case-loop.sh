#!/usr/bin/env bash
# The changer's sound case end to end, again and again: Tokinoe.exe plays an
# entry's sound on a PulseAudio null sink to its end and is closed (the case
# `sound` of tests/win32/e2e_changer_wine.sh), every other run with each
# processor kept busy. Counts the runs that crashed (Wine's "Unhandled ...")
# and those that failed otherwise. About 10 s a run; the tests never run it
# (test_mci_player's loop case, through mci_player_loop.sh, plays many sounds
# in one process instead).
#
# usage: bench/windows/sound-case-loop.sh [RUNS [TOKINOE_EXE]]
#   from the top of the tree, after building the windows-cross preset and
#   the Linux tokinoe-cli (build/bin/tokinoe-cli, or TOKINOE_CLI)
set -uo pipefail
runs=${1:-50}
build=${BUILD_DIR:-build-windows}
tokinoe=$(realpath -m "${2:-$build/bin/Tokinoe.exe}")
cli=$(realpath -m "${TOKINOE_CLI:-build/bin/tokinoe-cli}")
prefix=$(realpath -m "$build/wineprefix-x11")
tests/win32/make-prefix.sh "$prefix" x11 >/dev/null || exit 1

source tests/support/sound-and-load.sh
trap stop_busy EXIT

log=$(mktemp /tmp/tokinoe-sound-loop-XXXXXX)
crashed=0
failed=0
for run in $(seq "$runs"); do
  load=idle
  if (( run % 2 == 0 )); then
    load=busy
    busy_cores
  fi
  timeout 120 tests/win32/e2e_changer_wine.sh sound "$prefix" "$tokinoe" "$build/tests" "$cli" \
    ../shared/testdata >"$log" 2>&1
  status=$?
  stop_busy
  if grep -q 'Unhandled' "$log"; then
    crashed=$((crashed + 1))
    echo "run $run ($load): CRASHED: $(grep -m1 'Unhandled' "$log")"
  elif (( status != 0 )); then
    failed=$((failed + 1))
    echo "run $run ($load): FAILED, status $status: $(grep -m1 'e2e_changer_wine' "$log")"
  else
    echo "run $run ($load): ok"
  fi
done
rm -f "$log"
echo "$runs runs of the sound case: $crashed crashed, $failed failed otherwise"
(( crashed == 0 && failed == 0 ))
