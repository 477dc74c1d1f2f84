#!/usr/bin/env bash
# The resident changer's figures on a private 1920x1080 Xvfb with a tray host:
#  - resident memory when idle with nothing to apply,
#  - the peak while it composes a 4000x3000 JPEG (fitted, smoothly resampled)
#    onto the screen, and what it keeps afterwards,
#  - the time from the timer firing to the wallpaper being set (from the
#    TOKINOE_TRACE lines), over several fresh starts, beside the time that
#    libjpeg-turbo's `djpeg` takes to decode the same picture alone (best of
#    as many runs, to /dev/null; where djpeg is installed),
#  - whether it idles: context switches of all its threads over a quiet
#    stretch (the next five-minute boundary is kept out of the window).
#
# usage: bench/changer-figures.sh [BUILD_DIR]   (default: build)
# BUILD_DIR/bin must hold Tokinoe, tokinoe-cli and tokinoe-fonts.conf.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
quiet_seconds=${QUIET_SECONDS:-30}
source bench/private-session.sh
private_session changer-figures "${1:-build}" 1920x1080 convert

echo "changer-figures: drawing a 4000x3000 JPEG..."
convert -size 4000x3000 gradient:'#2b6cc4'-'#f4a259' -attenuate 0.4 +noise Gaussian \
  -quality 90 "$work/big.jpg"

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
# "TID SWITCHES" for every thread of the process.
switches() {
  local pid=$1 status
  for status in /proc/"$pid"/task/*/status; do
    awk -v t="$(basename "$(dirname "$status")")" \
      '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print t, s + 0}' "$status" 2>/dev/null || true
  done
}
threads() { ls "/proc/$1/task" | wc -l; }
# Seconds to the next five-minute boundary of the wall clock.
to_boundary() {
  local s
  s=$(date +%s)
  echo $((300 - s % 300))
}

start_changer() {
  : >"$work/changer.log"
  (cd "$app" && exec ./Tokinoe) 2>"$work/changer.log" &
  pid=$!
  pids+=("$pid")
}
stop_changer() {
  kill -TERM "$pid"
  wait "$pid" || true
}
wait_trace() {
  for _ in $(seq 600); do
    grep -q " $1\$" "$work/changer.log" && return
    sleep 0.05
  done
  echo "changer-figures: no '$1' from the changer" >&2
  cat "$work/changer.log" >&2
  exit 1
}
trace_ms() { awk -v e="$1" '$3 == e {print $2; exit}' "$work/changer.log"; }

# Counts the context switches of every thread over a quiet stretch that
# contains no five-minute boundary.
quiet_switches() {
  if (($(to_boundary) < quiet_seconds + 3)); then
    sleep $(($(to_boundary) + 2))
  fi
  switches "$pid" >"$work/before"
  sleep "$quiet_seconds"
  switches "$pid" >"$work/after"
  # Threads that ended meanwhile count nothing; new ones count all theirs.
  awk 'NR == FNR {b[$1] = $2; next} {s += $2 - ($1 in b ? b[$1] : 0)} END {print s + 0}' \
    "$work/before" "$work/after"
}

# 1. Idle with nothing to apply.
"$build/bin/tokinoe-cli" import <(echo '{"Entries":[]}') "$app/WallPaper.dat"
start_changer
wait_trace cycle
sleep 2
idle_rss=$(kib "$pid" VmRSS)
idle_threads=$(threads "$pid")
idle_switches=$(quiet_switches)
stop_changer

# 2. The big picture, fitted onto the screen.
printf '{"Entries":[{"ImagePath":"%s","Hours":16777215,"Layout":0,"CalendarOn":1}]}\n' \
  "$work/big.jpg" >"$work/big.json"
"$build/bin/tokinoe-cli" import "$work/big.json" "$app/WallPaper.dat"
times=()
for run in $(seq "$runs"); do
  rm -f "$app/OriginalPaper.bmp"
  start_changer
  wait_trace wallpaper-set
  cycle=$(trace_ms cycle)
  composed=$(trace_ms composed)
  set_at=$(trace_ms wallpaper-set)
  times+=("$(awk -v a="$cycle" -v b="$composed" -v c="$set_at" 'BEGIN { printf "%.0f %.0f", b - a, c - a }')")
  if ((run < runs)); then
    peak=$(kib "$pid" VmHWM)
    stop_changer
  fi
done
peak=$(kib "$pid" VmHWM)
sleep 2
after_rss=$(kib "$pid" VmRSS)
decode_ms=""
if command -v djpeg >/dev/null; then
  for run in $(seq "$runs"); do
    start=$EPOCHREALTIME
    djpeg -outfile /dev/null "$work/big.jpg"
    ms=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
    [[ -z $decode_ms || $ms -lt $decode_ms ]] && decode_ms=$ms
  done
fi
after_threads=$(threads "$pid")
after_switches=$(quiet_switches)
stop_changer

echo
echo "Tokinoe on a 1920x1080 Xvfb with a tray host ($(nproc) processors, load average$(uptime | sed 's/.*load average://'))"
printf '  idle, nothing to apply:      resident %6d KiB, %d threads\n' "$idle_rss" "$idle_threads"
printf '  composing 4000x3000 JPEG:    peak     %6d KiB\n' "$peak"
printf '  idle after that change:      resident %6d KiB, %d threads\n' "$after_rss" "$after_threads"
echo "  timer fired -> composed / -> wallpaper set (ms), $runs fresh starts:"
[[ -n $decode_ms ]] && echo "  (djpeg decoding the picture alone: $decode_ms ms, best of $runs)"
for t in "${times[@]}"; do
  read -r c s <<<"$t"
  printf '    %5d / %5d\n' "$c" "$s"
done
printf '  context switches over %d s of idling: %d with nothing applied, %d after the change\n' \
  "$quiet_seconds" "$idle_switches" "$after_switches"
