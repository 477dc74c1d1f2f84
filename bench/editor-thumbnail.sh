#!/usr/bin/env bash
# The editor's peak resident memory while it makes the strip's thumbnail of a
# 60 MB bitmap (5000x4000, 24 bits a pixel, on entry 1), beside its peak with
# no picture at all; a private 1024x768 Xvfb, fresh starts, the peak read
# once the window shows (the strip is made before it does).
#
# usage: bench/editor-thumbnail.sh [BUILD_DIR] [EDITOR]
#   BUILD_DIR/bin holds TokinoeEditer, tokinoe-cli and the fonts
#   configuration (default: build); EDITOR is another TokinoeEditer to
#   measure in its place (an older build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-3}
source bench/private-session.sh
private_session editor-thumbnail "${1:-build}" 1024x768 convert xdotool
editor=${2:-$build/bin/TokinoeEditer}
cp "$editor" "$app/TokinoeEditer"
cp "$build/bin/qtbase_ja.qm" "$app/" 2>/dev/null || true
export HOME=$work/home
mkdir -p "$HOME"

echo "editor-thumbnail: making a 60 MB bitmap..."
convert -size 5000x4000 gradient:'#2b6cc4'-'#f4a259' -type TrueColor BMP3:"$work/big.bmp"
bytes=$(stat -c %s "$work/big.bmp")

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }

# peak SCHEDULE_JSON: the editor's VmHWM in KiB once its window shows.
peak() {
  "$build/bin/tokinoe-cli" import <(echo "$1") "$app/WallPaper.dat"
  (cd "$app" && exec ./TokinoeEditer) 2>"$work/editor.log" &
  local pid=$! found=""
  pids+=("$pid")
  for _ in $(seq 400); do
    found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
    [[ -n $found ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $found ]]; then
    echo "editor-thumbnail: the editor showed no window" >&2
    cat "$work/editor.log" >&2
    exit 1
  fi
  sleep 1
  kib "$pid" VmHWM
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
}

empty=()
big=()
for run in $(seq "$runs"); do
  empty+=("$(peak '{"Entries":[]}')")
  big+=("$(peak "{\"Entries\":[{\"ImagePath\":\"$work/big.bmp\",\"Hours\":16777215}]}")")
done

echo
echo "TokinoeEditer peak resident memory (KiB), $runs fresh starts each, load average$(uptime | sed 's/.*load average://')"
echo "  editor: $editor"
echo "  no pictures:                          ${empty[*]}"
echo "  thumbnail of a $((bytes / 1000000)) MB BMP (5000x4000): ${big[*]}"
