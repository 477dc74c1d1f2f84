#!/usr/bin/env bash
# When Tokinoe.exe's cycles start under Wine, on the real clock: the changer
# runs in the build's X11 prefix on a private Xvfb with a tray host and an
# empty schedule until its start-up cycle and the cycles of the next two
# five-minute boundaries have run. Each trace line is stamped with the wall
# clock as it arrives (the program flushes every line), and each cycle (and
# each early wake-up that waited for the rest) is printed as milliseconds
# from its boundary; a cycle before its boundary shows as a negative offset.
#
# No clock is faked: a sped-up clock hides how the window timers round. It
# takes between five and ten minutes of real time (BOUNDARIES=N for more), so
# it is run by hand, not by ctest:
#
#   bench/windows/changer-boundaries.sh [BUILD_DIR]   (default: build-windows)
#
# BUILD_DIR/bin must hold Tokinoe.exe, and the Linux build's
# build/bin/tokinoe-cli writes the schedule.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")
boundaries=${BOUNDARIES:-2}
# A prefix of its own: the tests own the others and end their servers.
prefix=$build/wineprefix-boundaries
tests/win32/make-prefix.sh "$prefix" x11 >/dev/null

work=$(mktemp -d /tmp/tokinoe-boundaries-XXXXXX)
pids=()
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TOKINOE_TRACE=1
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

Xvfb -displayfd 3 -screen 0 640x480x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
trayer --edge top --align left --widthtype pixel --width 80 --heighttype pixel --height 24 \
  --SetDockType true --expand false >/dev/null 2>&1 &
pids+=($!)
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

mkdir -p "$work/app"
cp "$build/bin/Tokinoe.exe" "$work/app/"
build/bin/tokinoe-cli import <(echo '{"Entries":[]}') "$work/app/WallPaper.dat"
# Stamped line by line as they come (a filter between would hold them back).
(cd "$work/app" && exec wine ./Tokinoe.exe) </dev/null 2>&1 |
  while IFS= read -r line; do echo "$(date +%s.%N) ${line%$'\r'}"; done >"$work/changer.log" &
pids+=($!)
end=$(( ($(date +%s) / 300 + boundaries) * 300 + 3 ))
echo "changer-boundaries: waiting for $boundaries boundaries, until $(date -d "@$end" +%H:%M:%S)..."
while (($(date +%s) < end)); do sleep 0.5; done

echo
echo "Tokinoe.exe cycle starts under Wine on the real clock ($(nproc) processors)"
awk '
  $4 == "cycle" || $4 == "early" {
    wall = $1 * 1000
    nearest = int((wall + 150000) / 300000) * 300000
    printf "  %-5s %s  %+10.3f ms from %s\n", $4, strftime("%H:%M:%S", int($1)), wall - nearest,
      n++ == 0 ? "the nearest boundary (start-up cycle)" : "its boundary"
  }' "$work/changer.log"
cycles=$(grep -c ' cycle$' "$work/changer.log" || true)
early=$(grep -c ' early$' "$work/changer.log" || true)
echo "  $cycles cycles, $early early wake-ups that waited for the rest"
