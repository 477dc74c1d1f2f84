#!/usr/bin/env bash
# End to end on a private X server: start TokinoeEditer in a fresh folder,
# tick "１月" of entry 1, close with "更新", and check the saved file.
# usage: e2e_editor.sh EDITOR_EXECUTABLE BIN_DIR
set -euo pipefail

editor=$1
bin=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "e2e_editor: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
editor_pid=""
cleanup() {
  [[ -n $editor_pid ]] && kill "$editor_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and tells us which, once it is ready.
# -noreset: a server that resets when its last client leaves hangs up on a
# client that connects meanwhile.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 400); do
  [[ -s $work/display ]] && break
  sleep 0.05
done
[[ -s $work/display ]] || { echo "e2e_editor: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=":$(cat "$work/display")"

mkdir "$work/app"
cp "$editor" "$work/app/TokinoeEditer"
cp "$bin/tokinoe-fonts.conf" "$work/app/"
(cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb exec "$work/app/TokinoeEditer") >"$work/editor.log" 2>&1 &
editor_pid=$!

window=""
for _ in $(seq 300); do
  # Only once it is mapped: before that its geometry is not yet where it shows.
  window=$(DISPLAY=$display xdotool search --onlyvisible --name "壁紙登録" 2>/dev/null | head -1 || true)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "e2e_editor: the editor window did not appear"; cat "$work/editor.log"; exit 1; }
sleep 0.5
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"

# "１月" on the first page, then "更新"; positions within the fixed window.
DISPLAY=$display xdotool mousemove $((X + 60)) $((Y + 193)) click 1
sleep 0.3
DISPLAY=$display xdotool mousemove $((X + 418)) $((Y + 513)) click 1

for _ in $(seq 100); do
  kill -0 "$editor_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$editor_pid" 2>/dev/null; then
  echo "e2e_editor: the editor did not close"; exit 1
fi
editor_pid=""

data="$work/app/WallPaper.dat"
[[ -f $data ]] || { echo "e2e_editor: no WallPaper.dat"; exit 1; }
size=$(stat -c %s "$data")
[[ $size -eq 153602 ]] || { echo "e2e_editor: WallPaper.dat has $size bytes"; exit 1; }
# Entry 1: Active at offset 2, Months (low byte) at 2 + 260.
active=$(od -An -tu1 -j2 -N1 "$data" | tr -d ' ')
months=$(od -An -tu1 -j262 -N1 "$data" | tr -d ' ')
[[ $months -eq 1 && $active -eq 1 ]] || { echo "e2e_editor: Months $months, Active $active"; exit 1; }
echo "e2e_editor: saved 153602 bytes with January ticked on entry 1"
