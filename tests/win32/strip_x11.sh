#!/usr/bin/env bash
# The editor's strip under Wine's X11 driver on a private Xvfb: after a
# real click (xdotool) on each thumbnail in turn, every panel still shows
# its thumbnail (five pictures of their own colours) or its number (the
# sixth, without a picture), and only the selected panel is framed in red.
# Then the page 拡張 by a click on its tab: the overlay's X box shows "2000"
# whole, nothing of it cut off at its left.
#
# usage: strip_x11.sh PREFIX TEST_SET_WINDOW_EXE WINE_DRIVER_EXE
#   PREFIX: a prefix made by make-prefix.sh PREFIX x11
# Exit 77 (skipped) when a tool is missing. With E2E_SHOTS=DIR, the
# screenshots are kept in DIR.
set -euo pipefail
prefix=$(realpath -m "$1")
program=$(realpath -m "$2")
driver_exe=$(realpath -m "$3")


source "$(dirname "$0")/wine-x-session.sh"
wine_x_window_test strip_x11 "$prefix" 800x600


wine "$program" --child strip "$(winepath -w "$work/places.txt")" </dev/null >"$work/out.txt" 2>&1 &
child=$!
pids+=("$child")
for _ in $(seq 400); do
  [[ $(wc -l <"$work/places.txt" 2>/dev/null || echo 0) -ge 14 ]] && break
  sleep 0.05
done
[[ $(wc -l <"$work/places.txt" 2>/dev/null || echo 0) -ge 14 ]] || fail "the window did not show"
declare -A X Y W H
while read -r name x y w h; do
  X[$name]=$x Y[$name]=$y W[$name]=$w H[$name]=$h
done < <(tr -d '\r' <"$work/places.txt")
declare -a want
while read -r _ k rgb; do
  want[k]=#$rgb
done < <(tr -d '\r' <"$work/out.txt" | grep '^colour ')
[[ ${#want[@]} -eq 5 ]] || fail "the program did not tell its colours"

# Every panel of screenshot $1 as it should be with panel $2 selected: its
# thumbnail's colour in the middle of its image (or the number's dark
# pixels on the face where it has no picture), and the panel's own ring
# (its second pixel from the edge, inside the bevel) red on the selected
# panel alone.
check_strip() {
  local shotfile=$work/$1.png n ring middle dark
  for n in 0 1 2 3 4 5; do
    ring=$(colour "$shotfile" $((X[Panel$n] + 1)) $((Y[Panel$n] + H[Panel$n] / 2)))
    if ((n == $2)); then
      [[ $ring == "#FF0000" ]] || fail "$1: the selected panel $n is framed in $ring, not red"
    else
      [[ $ring != "#FF0000" ]] || fail "$1: panel $n is framed in red, but panel $2 is selected"
    fi
    if ((n < 5)); then
      middle=$(colour "$shotfile" $((X[Image$n] + W[Image$n] / 2)) $((Y[Image$n] + H[Image$n] / 2)))
      [[ $middle == "${want[n]}" ]] || fail "$1: thumbnail $n shows $middle, not ${want[n]}"
      # Whole: its corners too, not the panel's fill.
      [[ $(colour "$shotfile" $((X[Image$n] + 1)) $((Y[Image$n] + 1))) == "${want[n]}" ]] ||
        fail "$1: thumbnail $n is not drawn to its corner"
    else
      dark=$(count "$shotfile" "${W[Image$n]}" "${H[Image$n]}" "${X[Image$n]}" "${Y[Image$n]}" \
        'r<0.3 && g<0.3 && b<0.3')
      ((dark > 8)) || fail "$1: panel $n shows no number ($dark dark pixels)"
      red=$(count "$shotfile" "${W[Image$n]}" "${H[Image$n]}" "${X[Image$n]}" "${Y[Image$n]}" \
        'r>0.9 && g<0.1 && b<0.1')
      ((red == 0)) || fail "$1: panel $n's number stands on red ($red pixels)"
    fi
  done
}

sleep 0.5
shot start
check_strip start 0
for n in 1 2 3 4 5 0; do
  xdotool mousemove $((X[Image$n] + W[Image$n] / 2)) $((Y[Image$n] + H[Image$n] / 2))
  sleep 0.15
  xdotool click 1
  sleep 0.4
  shot "click$n"
  check_strip "click$n" "$n"
done
echo "ok: each click left every panel drawn, the selected one alone red"

# 拡張, the second tab, where the window's font puts it.
xdotool mousemove $((X[PageControl1] + 82)) $((Y[PageControl1] + 9))
sleep 0.15
xdotool click 1
sleep 0.5
shot extended
box_x=${X[EditEx1x]} box_y=${Y[EditEx1x]} box_w=${W[EditEx1x]} box_h=${H[EditEx1x]}
# The digits' dark pixels within the box's client (inside its 2-pixel edge).
digits=$(count "$work/extended.png" $((box_w - 4)) $((box_h - 4)) $((box_x + 2)) $((box_y + 2)) \
  'r<0.3 && g<0.3 && b<0.3')
((digits > 20)) || fail "the X box shows $digits dark pixels"
# The leftmost column with a dark pixel: the text starts inside the box.
first=""
for ((cx = 2; cx < box_w - 2; cx++)); do
  column=$(count "$work/extended.png" 1 $((box_h - 4)) $((box_x + cx)) $((box_y + 2)) 'r<0.3 && g<0.3 && b<0.3')
  if ((column > 0)); then first=$cx; break; fi
done
[[ -n $first ]] || fail "the X box shows nothing"
((first >= 4)) || fail "the X box's text begins at its edge (column $first): cut off"
echo "ok: 2000 stands whole in the X box, from column $first of $box_w"

wine "$driver_exe" post TSetForm "ときのえ　（壁紙登録）" 16 0 0 </dev/null >/dev/null 2>&1 ||
  fail "the editor's window was not found"
for _ in $(seq 200); do
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
wait "$child" || fail "the program ended with status $?"
grep -q '^selected 0' <(tr -d '\r' <"$work/out.txt") || fail "the last click did not select entry 1"
echo "ok: strip_x11"
