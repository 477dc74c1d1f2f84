#!/usr/bin/env bash
# Tokinoe.exe's figures under Wine, on a private 1920x1080 Xvfb with a tray
# host (trayer), in one interleaved run:
#  - idle memory: resident and proportional set size (smaps_rollup) of the
#    process running Tokinoe.exe beside those of bare_tray.exe, a program
#    that only keeps a tray icon, both docked and settled, read at the same
#    moment, before any composition (a schedule with no entry) and again
#    AFTER_SECONDS after the changer, resident, composed a 4000x3000 JPEG
#    fitted onto the screen (beside a bare program started with it). Goal:
#    Tokinoe.exe at most 1.5x the bare program, both times.
#  - wake-ups while idle: voluntary + involuntary context switches of every
#    thread of both processes over the same quiet stretch (QUIET_SECONDS,
#    60 by default), with a resident schedule that has no entry, so the
#    changer only wakes at five-minute boundaries; the stretch is placed
#    between two boundaries, and the table says if one fell in it anyway.
#    Goal: no more than the bare program (what Wine itself costs).
#  - the time from the timer to the wallpaper set for a 4000x3000 JPEG
#    (trace lines "cycle" -> "wallpaper-set", and "composed" on the way),
#    fresh starts with RunMode 1, the picture fitted (decoded, then
#    resampled to 1440x1080) and tiled (decoded, no resampling); in each
#    round wic_decode.exe decodes the same file through the same decoder (a
#    fresh process's first decoding, as the changer's is, and a second one).
#    Medians and their ratio to the fresh decoding. Goal: at most 1.3x.
#
# usage: bench/windows/changer-figures.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#   BUILD_DIR (default build-windows) is a windows-cross build tree with
#   bin/Tokinoe.exe, bench/bare_tray.exe and bench/wic_decode.exe. With
#   OTHER_BUILD_DIR, that tree's Tokinoe.exe takes turns with the first in
#   the timed starts (another optimisation level, say), and its medians are
#   shown beside.
# environment:
#   RUNS            rounds of timed starts (default 9)
#   QUIET_SECONDS   length of the idle stretch (default 60)
#   AFTER_SECONDS   how long after the composition its memory is read
#                   (default 60)
#   TOKINOE_CLI     the Linux tokinoe-cli that writes WallPaper.dat
#                   (default build/bin/tokinoe-cli)
#   BENCH_PREFIX    the Wine prefix, made once with the X11 driver and kept
#                   (default BUILD_DIR/wine-prefix-bench)
#   TIMES_FILE      where to copy every timed figure ("LABEL MS", in the
#                   order they were taken), to look at more than medians
# Needs wine, Xvfb, trayer, xdotool and ImageMagick's convert. Not run by
# the tests: it takes two to four minutes (it may wait for a five-minute
# boundary to pass) and its figures depend on the machine's load.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-9}
quiet_seconds=${QUIET_SECONDS:-60}
after_seconds=${AFTER_SECONDS:-60}
build=$(realpath -m "${1:-build-windows}")
other=${2:+$(realpath -m "$2")}
cli=$(realpath -m "${TOKINOE_CLI:-build/bin/tokinoe-cli}")
prefix=$(realpath -m "${BENCH_PREFIX:-$build/wine-prefix-bench}")

for tool in wine wineserver Xvfb trayer xdotool convert; do
  command -v "$tool" >/dev/null || { echo "changer-figures: $tool is not installed" >&2; exit 1; }
done
for file in "$build/bin/Tokinoe.exe" "$build/bench/bare_tray.exe" "$build/bench/wic_decode.exe" \
  "$cli" ${other:+"$other/bin/Tokinoe.exe"}; do
  [[ -e $file ]] || { echo "changer-figures: $file is missing" >&2; exit 1; }
done

tests/win32/make-prefix.sh "$prefix" x11 >/dev/null

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY TOKINOE_TRACE

work=$(mktemp -d)
pids=()
# Ends the wineserver of our prefix only, and with it every program there.
session_end() {
  local pid
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap session_end EXIT

# Each program in a folder of its own (it reads WallPaper.dat beside
# itself); the logs stay out of those folders, whose changes the changer
# watches.
mkdir -p "$work/app" "$work/bare" "$work/tools"
cp "$build/bin/Tokinoe.exe" "$work/app/"
cp "$build/bench/bare_tray.exe" "$work/bare/"
cp "$build/bench/wic_decode.exe" "$work/tools/"
if [[ -n $other ]]; then
  mkdir -p "$work/other"
  cp "$other/bin/Tokinoe.exe" "$work/other/"
fi

echo "changer-figures: drawing a 4000x3000 JPEG..."
convert -size 4000x3000 gradient:'#2b6cc4'-'#f4a259' -attenuate 0.4 +noise Gaussian \
  -quality 90 "$work/big.jpg"
big_windows="Z:${work//\//\\}\\big.jpg"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
trayer --edge top --align left --widthtype pixel --width 80 --heighttype pixel --height 24 \
  --SetDockType true --expand false >/dev/null 2>&1 &
pids+=($!)
# The session's first program hands its output to Wine's own processes.
wineserver -p
wine cmd /c exit >/dev/null 2>&1

# The Linux process that runs the Windows program NAME in our prefix (Wine
# names it after the program; its executable is Wine's loader).
exe_pid() {
  local name=$1 proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    { tr '\0' '\n' <"$proc/cmdline" | head -1 | grep -q "$name\$"; } 2>/dev/null || continue
    { tr '\0' '\n' <"$proc/environ" | grep -qxF "WINEPREFIX=$prefix"; } 2>/dev/null || continue
    echo "$pid"
    return
  done
  echo "changer-figures: no process runs $name" >&2
  exit 1
}
docked_icons() { xdotool search --onlyvisible --classname explorer.exe 2>/dev/null | wc -l; }
wait_docked() {
  for _ in $(seq 200); do
    (($(docked_icons) >= $1)) && return
    sleep 0.05
  done
  echo "changer-figures: fewer than $1 icons docked" >&2
  exit 1
}
# KiB of Rss or Pss.
smaps() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/smaps_rollup"; }
# "TID NAME SWITCHES" for every thread of the process.
switches() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    awk -v t="${task##*/}" -v n="$(tr ' ' _ <"$task/comm" 2>/dev/null)" \
      '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print t, n, s + 0}' "$task/status" 2>/dev/null || true
  done
}
# Per thread of the stretch: "TID NAME SWITCHES", those that switched only.
switched() {
  awk 'NR == FNR {b[$1] = $3; next} {d = $3 - ($1 in b ? b[$1] : 0); if (d) print $1, $2, d}' "$1" "$2"
}
total() { awk '{s += $3} END {print s + 0}' "$1"; }
close_program() {
  local name=$1 pid=$2
  wine taskkill /im "$name" >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    [[ -d /proc/$pid ]] || return 0
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
}
median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# 1. Idle: the changer resident with no entry, beside the bare program.
"$cli" import <(echo '{"RunMode":0,"Entries":[]}') "$work/app/WallPaper.dat" >/dev/null
(cd "$work/bare" && exec wine ./bare_tray.exe) >/dev/null 2>&1 &
wait_docked 1
(cd "$work/app" && TOKINOE_TRACE=1 exec wine ./Tokinoe.exe) 2>"$work/idle.log" &
wait_docked 2
tok_pid=$(exe_pid Tokinoe.exe)
bare_pid=$(exe_pid bare_tray.exe)
tok_process="$tok_pid $(readlink "/proc/$tok_pid/exe") \"$(tr '\0' ' ' <"/proc/$tok_pid/cmdline" | sed 's/ *$//')\""
# Settled: the first cycle (0.5 s after the start) is done.
sleep 5
tok_rss=$(smaps "$tok_pid" Rss) tok_pss=$(smaps "$tok_pid" Pss)
bare_rss=$(smaps "$bare_pid" Rss) bare_pss=$(smaps "$bare_pid" Pss)

# A stretch between two five-minute boundaries (2 s kept clear of each).
to_boundary=$((300 - $(date +%s) % 300))
if ((to_boundary < quiet_seconds + 2)); then
  echo "changer-figures: waiting $((to_boundary + 2)) s for the five-minute boundary to pass..."
  sleep $((to_boundary + 2))
fi
echo "changer-figures: counting wake-ups over $quiet_seconds s..."
lines_before=$(wc -l <"$work/idle.log")
quiet_start=$(date +%s)
switches "$tok_pid" >"$work/tok.before"
switches "$bare_pid" >"$work/bare.before"
sleep "$quiet_seconds"
switches "$tok_pid" >"$work/tok.after"
switches "$bare_pid" >"$work/bare.after"
quiet_end=$(date +%s)
switched "$work/tok.before" "$work/tok.after" >"$work/tok.switched"
switched "$work/bare.before" "$work/bare.after" >"$work/bare.switched"
threads() { find "/proc/$1/task" -mindepth 1 -maxdepth 1 | wc -l; }
tok_threads=$(threads "$tok_pid")
bare_threads=$(threads "$bare_pid")
boundary_note="no five-minute boundary in it"
if ((quiet_start / 300 != quiet_end / 300)); then
  boundary_note="a five-minute boundary fell in it"
fi
changer_lines=$(tail -n +$((lines_before + 1)) "$work/idle.log" | tr -d '\r' | tr '\n' ';')
close_program Tokinoe.exe "$tok_pid"
close_program bare_tray.exe "$bare_pid"

# 2. Idle after a composition: the changer resident with the 4000x3000 JPEG
# fitted (its start-up cycle composes it), beside a bare program started
# with it; both read AFTER_SECONDS after the wallpaper was set.
printf '{"RunMode":0,"Entries":[{"Hours":16777215,"ImagePath":"%s","Layout":0}]}\n' \
  "${big_windows//\\/\\\\}" >"$work/resident.json"
"$cli" import "$work/resident.json" "$work/app/WallPaper.dat" >/dev/null
rm -f "$work/app"/*.bmp
(cd "$work/bare" && exec wine ./bare_tray.exe) >/dev/null 2>&1 &
wait_docked 1
(cd "$work/app" && TOKINOE_TRACE=1 exec wine ./Tokinoe.exe) 2>"$work/composed.log" &
wait_docked 2
tok_pid=$(exe_pid Tokinoe.exe)
bare_pid=$(exe_pid bare_tray.exe)
for _ in $(seq 1200); do
  grep -q ' wallpaper-set' "$work/composed.log" && break
  sleep 0.1
done
grep -q ' wallpaper-set' "$work/composed.log" || {
  echo "changer-figures: the resident changer set no wallpaper:" >&2
  cat "$work/composed.log" >&2
  exit 1
}
echo "changer-figures: composed; reading memory in $after_seconds s..."
sleep "$after_seconds"
after_tok_rss=$(smaps "$tok_pid" Rss) after_tok_pss=$(smaps "$tok_pid" Pss)
after_bare_rss=$(smaps "$bare_pid" Rss) after_bare_pss=$(smaps "$bare_pid" Pss)
after_lines=$(tr -d '\r' <"$work/composed.log" | grep -c ' cycle$' || true)
close_program Tokinoe.exe "$tok_pid"
close_program bare_tray.exe "$bare_pid"

# 3. Timer to wallpaper for the 4000x3000 JPEG, one cycle a start: fitted
# onto the screen (decoded, then resampled to 1440x1080) and tiled from the
# top-left corner (decoded, no resampling).
for layout in fit:0 tile:2; do
  printf '{"RunMode":1,"Entries":[{"Hours":16777215,"ImagePath":"%s","Layout":%d}]}\n' \
    "${big_windows//\\/\\\\}" "${layout#*:}" >"$work/${layout%:*}.json"
  "$cli" import "$work/${layout%:*}.json" "$work/${layout%:*}.dat" >/dev/null
done
: >"$work/times"  # "LABEL MS"
# timed_start LABEL FOLDER LAYOUT
timed_start() {
  local label=$1-$3 folder=$2 log=$work/$1-$3.log
  cp "$work/$3.dat" "$folder/WallPaper.dat"
  rm -f "$folder"/*.bmp
  # Wine ends the error output's lines with CR LF.
  (cd "$folder" && TOKINOE_TRACE=1 exec timeout 120 wine ./Tokinoe.exe) 2>&1 >/dev/null | tr -d '\r' >"$log" || true
  if ! grep -q ' wallpaper-set$' "$log"; then
    echo "changer-figures: $label set no wallpaper:" >&2
    cat "$log" >&2
    exit 1
  fi
  awk -v l="$label" '$3 == "cycle" && !c {c = $2} $3 == "composed" && c {d = $2}
    $3 == "wallpaper-set" && c {printf "%s %.1f\n%s-composed %.1f\n", l, $2 - c, l, d - c; exit}' \
    "$log" >>"$work/times"
}
timed_decode() {
  (cd "$work/tools" && exec wine ./wic_decode.exe "$big_windows" 2) 2>&1 | tr -d '\r' >"$work/decode.out" || true
  if ! grep -q '^decode ' "$work/decode.out"; then
    cat "$work/decode.out" >&2
    exit 1
  fi
  awk '$1 == "decode" {print (++n == 1 ? "decode" : "decode2"), $2}' "$work/decode.out" >>"$work/times"
}
# Each round takes the programs in turn, the order reversed every other
# round, so that neither always follows the other.
programs=("tokinoe $work/app")
if [[ -n $other ]]; then
  programs+=("other $work/other")
fi
round() {
  local program
  for program in "$@"; do
    if [[ $program == decode ]]; then
      timed_decode
    else
      # shellcheck disable=SC2086  # "LABEL FOLDER" split in two
      timed_start $program fit
      # shellcheck disable=SC2086
      timed_start $program tile
    fi
  done
}
for run in $(seq "$runs"); do
  echo "changer-figures: timed round $run of $runs..."
  if ((run % 2)); then
    round "${programs[0]}" decode "${programs[@]:1}"
  else
    round "${programs[@]:1}" decode "${programs[0]}"
  fi
done
if [[ -n ${TIMES_FILE:-} ]]; then
  cp "$work/times" "$TIMES_FILE"
fi
med() { awk -v l="$1" '$1 == l {print $2}' "$work/times" | median; }
all() { awk -v l="$1" '$1 == l {printf "%s%.0f", n++ ? " " : "", $2}' "$work/times"; }
decode_ms=$(med decode)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo
echo "Tokinoe.exe under $(wine --version 2>/dev/null) on a 1920x1080 Xvfb with trayer ($(nproc) processors, load average$(uptime | sed 's/.*load average://'))"
echo "  Tokinoe.exe runs in process $tok_process"
echo
echo "  idle, docked, settled           Rss KiB   Pss KiB  threads"
printf '    Tokinoe.exe                  %7d   %7d  %7d\n' "$tok_rss" "$tok_pss" "$tok_threads"
printf '    bare_tray.exe                %7d   %7d  %7d\n' "$bare_rss" "$bare_pss" "$bare_threads"
printf '    ratio (goal <= 1.5)          %7s   %7s\n' "$(ratio "$tok_rss" "$bare_rss")" "$(ratio "$tok_pss" "$bare_pss")"
echo "  idle ${after_seconds} s after composing the 4000x3000 JPEG ($after_lines cycle(s) run)"
printf '    Tokinoe.exe                  %7d   %7d\n' "$after_tok_rss" "$after_tok_pss"
printf '    bare_tray.exe                %7d   %7d\n' "$after_bare_rss" "$after_bare_pss"
printf '    ratio (goal <= 1.5)          %7s   %7s\n' "$(ratio "$after_tok_rss" "$after_bare_rss")" \
  "$(ratio "$after_tok_pss" "$after_bare_pss")"
echo
echo "  context switches over $quiet_seconds s idle ($boundary_note), goal: Tokinoe.exe <= bare_tray.exe"
printf '    Tokinoe.exe    %5d  (%d since its start)' "$(total "$work/tok.switched")" "$(total "$work/tok.after")"
awk '{printf "   [thread %s %s: %d]", $1, $2, $3}' "$work/tok.switched"
echo
printf '    bare_tray.exe  %5d  (%d since its start)' "$(total "$work/bare.switched")" "$(total "$work/bare.after")"
awk '{printf "   [thread %s %s: %d]", $1, $2, $3}' "$work/bare.switched"
echo
if [[ -n $changer_lines ]]; then
  echo "    the changer traced meanwhile: $changer_lines"
fi
echo
echo "  4000x3000 JPEG, median ms of $runs fresh starts: timer -> composed, -> wallpaper set; goal: set <= 1.3x the decoding"
for label in tokinoe other; do
  [[ $label == other && -z $other ]] && continue
  tree=$build
  [[ $label == other ]] && tree=$other
  for layout in fit tile; do
    ms=$(med "$label-$layout")
    printf '    Tokinoe.exe %-20s %-4s %5.0f  %5.0f  %5sx   (set: %s)\n' "(${tree##*/})" "$layout" \
      "$(med "$label-$layout-composed")" "$ms" "$(ratio "$ms" "$decode_ms")" "$(all "$label-$layout")"
  done
done
printf '    wic_decode.exe, fresh process        %5.0f           (%s)\n' "$decode_ms" "$(all decode)"
printf '    wic_decode.exe, second decoding      %5.0f           (%s)\n' "$(med decode2)" "$(all decode2)"
