#!/usr/bin/env bash
# When the changer's cycles start, on the real clock: the changer runs on a
# private Xvfb with a tray host and an empty schedule until its start-up
# cycle and the cycles of the next two five-minute boundaries have run, and
# each cycle (and each early wake-up that waited for the rest) is printed as
# wall-clock time and as milliseconds from its boundary. A cycle before its
# boundary shows as a negative offset. Every wait of the event loop may end
# up to 0.1% (at most 100 ms) late: the kernel's slack for poll().
#
# No clock is faked: a sped-up clock hides how the timer rounds. It takes
# between five and ten minutes of real time (BOUNDARIES=N for more), so it
# is run by hand, not by ctest:
#
#   bench/changer-boundaries.sh [BUILD_DIR]   (default: build)
#
# BUILD_DIR/bin must hold Tokinoe, tokinoe-cli and tokinoe-fonts.conf.
set -euo pipefail
cd "$(dirname "$0")/.."

boundaries=${BOUNDARIES:-2}
source bench/private-session.sh
private_session changer-boundaries "${1:-build}" 640x480 perl

# The trace's times are of the monotonic clock; wall time = monotonic + offset.
offset_ms() {
  perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC,CLOCK_REALTIME \
    -e 'printf "%.3f\n", (clock_gettime(CLOCK_REALTIME) - clock_gettime(CLOCK_MONOTONIC)) * 1000'
}

"$build/bin/tokinoe-cli" import <(echo '{"Entries":[]}') "$app/WallPaper.dat"
offset_before=$(offset_ms)
(cd "$app" && exec ./Tokinoe) 2>"$work/changer.log" &
pid=$!
pids+=("$pid")
# Until a few seconds past the last boundary, so that a cycle that ran early
# shows together with the one that follows it.
end=$(( ($(date +%s) / 300 + boundaries) * 300 + 3 ))
echo "changer-boundaries: waiting for $boundaries boundaries, until $(date -d "@$end" +%H:%M:%S)..."
while (($(date +%s) < end)); do
  kill -0 "$pid" 2>/dev/null || { echo "changer-boundaries: the changer ended" >&2; cat "$work/changer.log" >&2; exit 1; }
  sleep 0.5
done
offset_after=$(offset_ms)
kill -TERM "$pid"
wait "$pid" || true

echo
echo "Tokinoe cycle starts on the real clock ($(nproc) processors)"
echo "  wall clock drift against the monotonic clock over the run: $(awk -v a="$offset_before" -v b="$offset_after" 'BEGIN { printf "%.3f", b - a }') ms"
awk -v off="$offset_before" '
  $3 == "cycle" || $3 == "early" {
    wall = $2 + off
    secs = int(wall / 1000)
    ms = wall - secs * 1000
    # Signed distance to the nearest five-minute boundary.
    nearest = int((wall + 150000) / 300000) * 300000
    cmd = "date -d @" secs " +%H:%M:%S"
    cmd | getline hms
    close(cmd)
    printf "  %-5s %s.%03d  %+10.3f ms from %s\n", $3, hms, int(ms), wall - nearest,
      n++ == 0 ? "the nearest boundary (start-up cycle)" : "its boundary"
  }' "$work/changer.log"
cycles=$(grep -c ' cycle$' "$work/changer.log" || true)
early=$(grep -c ' early$' "$work/changer.log" || true)
echo "  $cycles cycles, $early early wake-ups that waited for the rest"
