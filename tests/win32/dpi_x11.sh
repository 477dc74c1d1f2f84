#!/usr/bin/env bash
# The editor's window and the year preview on a machine set to DPI dots an
# inch (the prefix's LogPixels, read when Wine's session starts), under
# Wine's X11 driver on a private Xvfb: both windows take the figure and pass
# their layout checks there (test_set_window's and test_preview_window's
# AtEveryFigure cases, which also move the windows to the other figures),
# and screenshots of the editor's first two pages and of the preview are
# taken, the preview's picture and label where the figure puts them.
#
# usage: dpi_x11.sh DPI PREFIX TEST_SET_WINDOW_EXE TEST_PREVIEW_WINDOW_EXE WINE_DRIVER_EXE
#   PREFIX: a prefix made by make-prefix.sh PREFIX x11, for these cases alone
#   (each sets its own figure)
# Exit 77 (skipped) when a tool is missing. With E2E_SHOTS=DIR, the
# screenshots are kept in DIR.
set -euo pipefail
dpi=$1
prefix=$(realpath -m "$2")
set_window=$(realpath -m "$3")
preview_window=$(realpath -m "$4")
driver_exe=$(realpath -m "$5")


source "$(dirname "$0")/wine-x-session.sh"
# Room for the editor at 192 (1010 x 1058 and its frame).
wine_x_window_test "dpi_x11_$dpi" "$prefix" 1600x1200

# Once refused on a busy machine with the session just started: tried again,
# and the reason told when it stays refused.
for attempt in 1 2 3; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null \
    >"$work/reg.txt" 2>&1 && break
  ((attempt < 3)) || { tr -d '\r' <"$work/reg.txt" >&2; fail "LogPixels was not set"; }
  sleep 1
done
# The figure is read when the session starts.
stop_wine_session
start_wine_session

export TOKINOE_EXPECT_DPI=$dpi
wine "$set_window" --gtest_filter='SetWindow.AtEveryFigure*' </dev/null >"$work/out.txt" 2>&1 ||
  fail "the editor's layout at $dpi"
grep -q '^\[  PASSED  \] 1 test' <(tr -d '\r' <"$work/out.txt") || fail "the editor's case did not run"
wine "$preview_window" --gtest_filter='PreviewWindowTest.AtEveryFigure*' </dev/null >"$work/out.txt" 2>&1 ||
  fail "the preview's layout at $dpi"
grep -q '^\[  PASSED  \] 1 test' <(tr -d '\r' <"$work/out.txt") || fail "the preview's case did not run"
echo "ok: both windows laid out at $dpi and at the other figures"

# The editor as the user sees it at this figure: the first page, then the
# second by a click on its tab.
unset TOKINOE_EXPECT_DPI
wine "$set_window" --child strip "$(winepath -w "$work/places.txt")" </dev/null >"$work/out.txt" 2>&1 &
child=$!
pids+=("$child")
for _ in $(seq 400); do
  [[ $(wc -l <"$work/places.txt" 2>/dev/null || echo 0) -ge 15 ]] && break
  sleep 0.05
done
[[ $(wc -l <"$work/places.txt" 2>/dev/null || echo 0) -ge 15 ]] || fail "the window did not show"
read -r _ tab_x tab_y tab_w tab_h < <(tr -d '\r' <"$work/places.txt" | grep '^Tab1 ')
sleep 0.5
shot basic
xdotool mousemove $((tab_x + tab_w / 2)) $((tab_y + tab_h / 2))
sleep 0.15
xdotool click 1
sleep 0.5
shot extended
wine "$driver_exe" post TSetForm "ときのえ　（壁紙登録）" 16 0 0 </dev/null >/dev/null 2>&1 ||
  fail "the editor's window was not found"
for _ in $(seq 200); do
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
wait "$child" || fail "the program ended with status $?"

# The year preview at this figure: its picture over the whole image, the
# label's text in the scaled box.
s() { echo $(($1 * dpi / 96)); }
rm -f "$work/places.txt"
wine "$preview_window" --child show "$(winepath -w "$work/places.txt")" 0 </dev/null >"$work/out.txt" 2>&1 &
child=$!
pids+=("$child")
for _ in $(seq 400); do
  [[ -s $work/places.txt ]] && break
  sleep 0.05
done
[[ -s $work/places.txt ]] || fail "the preview did not show"
read -r x y _ < <(tr -d '\r' <"$work/places.txt")
sleep 0.5
shot preview
for at in "100 300" "590 440" "10 10"; do
  read -r px py <<<"$at"
  picture=$(colour "$work/preview.png" $((x + $(s "$px"))) $((y + $(s "$py"))))
  [[ $picture == "#2078C0" ]] || fail "the picture at $at (of 600 x 450) shows $picture"
done
text=$(count "$work/preview.png" "$(s 176)" "$(s 20)" $((x + $(s 207))) $((y + $(s 12))) 'r<0.3 && g<0.3 && b<0.3')
((text > 40 * dpi / 96)) || fail "the label shows $text dark pixels"
wine "$driver_exe" post TTestForm "ときのえ　（動作確認）" 16 0 0 </dev/null >/dev/null 2>&1 ||
  fail "the preview's window was not found"
for _ in $(seq 200); do
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
wait "$child" || fail "the preview ended with status $?"
echo "ok: dpi_x11 at $dpi"
