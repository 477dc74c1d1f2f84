#!/usr/bin/env bash
# The year preview under Wine's X11 driver on a private Xvfb: drawn as the
# form lays it out (the entry's colour over the picture, the yellow-rimmed
# white box, the label's text, the step buttons' glyphs), and its scroll
# bar's thumb dragged with the mouse to nine tenths of the year, a position
# past the 16 bits a scroll message carries.
#
# usage: preview_window_x11.sh PREFIX TEST_PREVIEW_WINDOW_EXE WINE_DRIVER_EXE
#   PREFIX: a prefix made by make-prefix.sh PREFIX x11
# Exit 77 (skipped) when a tool is missing. With E2E_SHOTS=DIR, the
# screenshots are kept in DIR.
set -euo pipefail
prefix=$(realpath -m "$1")
program=$(realpath -m "$2")
driver_exe=$(realpath -m "$3")


source "$(dirname "$0")/wine-x-session.sh"
wine_x_window_test preview_window_x11 "$prefix" 800x600


wine "$program" --child show "$(winepath -w "$work/places.txt")" 0 </dev/null >"$work/out.txt" 2>&1 &
child=$!
pids+=("$child")
for _ in $(seq 400); do
  [[ -s $work/places.txt ]] && break
  sleep 0.05
done
[[ -s $work/places.txt ]] || fail "the preview did not show"
read -r x y thumb_x thumb_y target_x < <(tr -d '\r' <"$work/places.txt")
echo "client at $x,$y; thumb at $thumb_x,$thumb_y, dragged to $target_x"
sleep 0.5
shot shown

picture=$(colour "$work/shown.png" $((x + 100)) $((y + 300)))
[[ $picture == "#2078C0" ]] || fail "the picture shows $picture, not the entry's #2078C0"
rim=$(colour "$work/shown.png" $((x + 200)) $((y + 20)))
[[ $rim == "#FFFF00" ]] || fail "the box's rim is $rim, not yellow"
inside=$(colour "$work/shown.png" $((x + 204)) $((y + 20)))
[[ $inside == "#FFFFFF" ]] || fail "the box is $inside inside, not white"
text=$(count "$work/shown.png" 176 20 $((x + 207)) $((y + 12)) 'r<0.3 && g<0.3 && b<0.3')
((text > 40)) || fail "the label shows $text dark pixels"
# Each step button shows its glyph in the glyphs' blue.
for bx in 4 24 556 576; do
  blue=$(count "$work/shown.png" 20 20 $((x + bx)) $((y + 460)) 'b>0.55 && r<0.35')
  ((blue > 5)) || fail "the button at $bx shows $blue blue pixels"
done

xdotool mousemove "$thumb_x" "$thumb_y" sleep 0.2 mousedown 1
for step in 1 2 3 4; do
  xdotool mousemove $((thumb_x + (target_x - thumb_x) * step / 4)) "$thumb_y" sleep 0.2
done
xdotool mouseup 1
sleep 0.5
shot dragged

wine "$driver_exe" post TTestForm "ときのえ　（動作確認）" 16 0 0 </dev/null >/dev/null 2>&1 ||
  fail "the preview's window was not found"
for _ in $(seq 200); do
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
wait "$child" || fail "the program ended with status $?"
read -r _ position _ label < <(tr -d '\r' <"$work/out.txt" | grep '^position ')
((position > 65535)) || fail "the thumb took the position to $position only"
day=$(date -u -d "2026-01-01 +$((position / 288)) days" +%-m月%-d日)
[[ $label == "$day "* ]] || fail "position $position shows '$label', not $day"
echo "ok: drawn as laid out; the thumb moved to $position ($label)"
