#!/usr/bin/env bash
# End to end on a private X server: start TokinoeEditer in a fresh folder,
# choose entry 1's picture by typing its path into the file dialog and taking
# the completer's suggestion with Down and Enter, tick "１月", close with
# "更新", and check the saved file.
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

mkdir "$work/app" "$work/pics" "$work/config"
cp "$editor" "$work/app/TokinoeEditer"
cp "$bin/tokinoe-fonts.conf" "$work/app/"
# A 1 x 1 red bitmap to choose.
printf 'BM:\0\0\0\0\0\0\0006\0\0\0(\0\0\0\1\0\0\0\1\0\0\0\1\0\30\0\0\0\0\0\4\0\0\0\23\13\0\0\23\13\0\0\0\0\0\0\0\0\0\0\0\0\377\0' \
  >"$work/pics/one.bmp"
# Qt's file dialog keeps its folder and sizes under XDG_CONFIG_HOME: the test's own.
(cd "$work" && DISPLAY=$display XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
  exec "$work/app/TokinoeEditer") >"$work/editor.log" 2>&1 &
editor_pid=$!

# The first window on screen whose name matches $1, waited for up to $2
# tenths of a second. Only once it is mapped: before that its geometry is
# not yet where it shows.
wait_window() {
  local found=""
  for _ in $(seq "$2"); do
    found=$(DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [[ -n $found ]] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

window=$(wait_window "壁紙登録" 300) ||
  { echo "e2e_editor: the editor window did not appear"; cat "$work/editor.log"; exit 1; }
sleep 0.5
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"

# The editor's windows on screen other than its main window, by name.
others() {
  local w name
  for w in $(DISPLAY=$display xdotool search --onlyvisible --classname TokinoeEditer 2>/dev/null || true); do
    name=$(DISPLAY=$display xdotool getwindowname "$w" 2>/dev/null || true)
    [[ $name == "ときのえ　（壁紙登録）" ]] || printf '%s\n' "${name:-(no name)}"
  done
}

# The picture button of the strip opens the file dialog; its name box takes
# the typed path, and the completer offers the file.
DISPLAY=$display xdotool mousemove $((X + 30)) $((Y + 122)) click 1
dialog=$(wait_window "壁紙指定" 100) ||
  { echo "e2e_editor: the file dialog did not open"; cat "$work/editor.log"; exit 1; }
sleep 0.3
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
DISPLAY=$display xdotool mousemove $((DIALOG_X + 300)) $((DIALOG_Y + DIALOG_HEIGHT - 54)) click 1
DISPLAY=$display xdotool type --delay 20 "$work/pics/on"
for _ in $(seq 50); do
  [[ $(others | grep -vc '^壁紙指定$') -gt 0 ]] && break
  sleep 0.1
done
[[ $(others | grep -vc '^壁紙指定$') -gt 0 ]] || { echo "e2e_editor: no completion list came up"; exit 1; }
DISPLAY=$display xdotool key Down
sleep 0.2
DISPLAY=$display xdotool key Return
for _ in $(seq 50); do
  others | grep -q '^壁紙指定$' || break
  sleep 0.1
done
sleep 0.5
left=$(others)
[[ -z $left ]] || { echo "e2e_editor: still on screen after the dialog closed: $left"; exit 1; }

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
# ImagePath: a length byte at offset 2 + 1, the path after it.
length=$(od -An -tu1 -j3 -N1 "$data" | tr -d ' ')
path=$(dd if="$data" bs=1 skip=4 count="$length" status=none)
[[ $path == "$work/pics/one.bmp" ]] || { echo "e2e_editor: ImagePath '$path'"; exit 1; }
echo "e2e_editor: saved 153602 bytes with the chosen picture and January ticked on entry 1"
