#!/usr/bin/env bash
# TokinoeEditer.exe under Wine beside the Linux TokinoeEditer, on one
# private 1920x1080 Xvfb, in one interleaved run of fresh starts (medians):
#  1. start -> window shown, ready and painted, with a schedule whose six
#     first entries hold 1920x1080 JPEGs (their thumbnails are made before
#     the window shows) and with an empty schedule;
#  2. a real click (xdotool) on the strip's second thumbnail (Image1) -> the
#     second entry shown (its picture's path in LabelN);
#  3. the year preview opened (SpeedButtonTest), then a click on "one day
#     forward" (SpeedButton4) -> the next day drawn: first onto a day of the
#     other entry (its JPEG decoded the first time), then back onto a day of
#     the entry the preview opened on (its JPEG decoded already).
# Entry 1 is active on odd days, entry 2 on even days, entries 3 to 6 every
# day with less weight; the preview opens on 1 January. Beside them,
# wic_decode.exe decodes one of the pictures: what the decoding alone costs
# under Wine.
#
# How each side is timed:
#  - Wine: editor_watch.exe (this folder) starts the editor from inside the
#    prefix with CreateProcessW and polls its windows, texts and update
#    regions about every millisecond; a low-level mouse hook stamps the
#    press as Wine hands it on; "done" is the first answer to a WM_NULL sent
#    once the label has changed, i.e. the click's handler has returned. All
#    on one clock; the table's last line is the longest a polled change
#    went unseen.
#  - Linux: qt_editor_watch.cpp, built here and preloaded into the real
#    TokinoeEditer, stamps the show events, the button, the paints and the
#    first turn of the event loop after each, finding controls by object
#    name; the start is the wall clock just before the script execs the
#    editor.
#  "shown" is the moment the program asks for its window to be shown (Win32
#  IsWindowVisible, Qt's show event), "ready" the first turn of its event
#  loop after it, "painted" the end of the painting that followed (Wine: the
#  last WM_PAINT of the watched controls begun; Linux: the last paint
#  flushed).
#
# usage: bench/windows/editor-figures.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
#   WINDOWS_BUILD_DIR (default build-windows): bin/TokinoeEditer.exe and
#   bench/editor_watch.exe; LINUX_BUILD_DIR (default build): bin/
#   TokinoeEditer, tokinoe-cli (which writes both schedules), Tokinoe and
#   the fonts configuration.
# environment:
#   RUNS          rounds (default 7); each round starts each editor twice
#                 (JPEG schedule with the clicks, empty schedule), the order
#                 reversed every other round
#   BENCH_PREFIX  the Wine prefix, made once with the X11 driver and kept
#                 (default WINDOWS_BUILD_DIR/wine-prefix-bench)
#   TIMES_FILE    where to copy every figure ("LABEL MS", in order taken)
# Needs wine, Xvfb, trayer, xdotool, ImageMagick's convert, a C++ compiler
# and Qt 6's development files (pkg-config Qt6Widgets). Run by hand; the
# tests never run it. About 10 s a round, after some 10 s of setting up.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-7}
windows_build=$(realpath -m "${1:-build-windows}")
prefix=$(realpath -m "${BENCH_PREFIX:-$windows_build/wine-prefix-bench}")
for file in "$windows_build/bin/TokinoeEditer.exe" "$windows_build/bench/editor_watch.exe" \
  "$windows_build/bench/wic_decode.exe"; do
  [[ -e $file ]] || { echo "editor-figures: $file is missing" >&2; exit 1; }
done

source bench/private-session.sh
private_session editor-figures "${2:-build}" 1920x1080 wine wineserver xdotool convert c++ pkg-config
for file in TokinoeEditer tokinoe-cli; do
  # A file left empty by an interrupted copy fails later and less clearly.
  [[ -s $build/bin/$file ]] || { echo "editor-figures: $build/bin/$file is missing or empty" >&2; exit 1; }
done
cli=$build/bin/tokinoe-cli
end_all() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  private_session_end
}
trap end_all EXIT

tests/win32/make-prefix.sh "$prefix" x11 >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Both editors in Japanese, as users run them.
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES
export HOME=$work/home
mkdir -p "$HOME"

echo "editor-figures: building the Linux editor's watch..."
# shellcheck disable=SC2046  # pkg-config's flags are words
c++ -std=c++20 -O2 -shared -fPIC -o "$work/qt_editor_watch.so" bench/windows/qt_editor_watch.cpp \
  $(pkg-config --cflags --libs Qt6Widgets)

echo "editor-figures: drawing six 1920x1080 JPEGs..."
mkdir -p "$work/pictures"
colours=('#2b6cc4' '#f4a259' '#5b8e7d' '#bc4b51' '#8cb369' '#f4e285' '#3d5a80')
for i in 0 1 2 3 4 5; do
  convert -size 1920x1080 gradient:"${colours[i]}"-"${colours[i + 1]}" -attenuate 0.4 +noise Gaussian \
    -quality 90 "$work/pictures/photo$i.jpg"
done

# schedule_json FOLDER: entries 1 to 6 on the pictures in FOLDER; entry 1
# on odd days, entry 2 on even days, the others every hour (a lower level,
# so 1 and 2 win).
schedule_json() {
  local entries="" i days
  for i in 0 1 2 3 4 5; do
    days=0
    ((i == 0)) && days=$((0x15555555))
    ((i == 1)) && days=$((0x2AAAAAAA))
    entries+="${entries:+,}{\"ImagePath\":\"${1//\\/\\\\}photo$i.jpg\",\"Days\":$days,\"Hours\":16777215}"
  done
  echo "{\"Entries\":[$entries]}"
}
windows_pictures="Z:${work//\//\\}\\pictures\\"
"$cli" import <(schedule_json "$windows_pictures") "$work/wine-jpeg.dat" >/dev/null
"$cli" import <(schedule_json "$work/pictures/") "$work/qt-jpeg.dat" >/dev/null
"$cli" import <(echo '{"Entries":[]}') "$work/wine-empty.dat" >/dev/null
cp "$work/wine-empty.dat" "$work/qt-empty.dat"

# Each editor in a folder of its own (it reads WallPaper.dat beside itself).
for kind in jpeg empty; do
  mkdir -p "$work/wine-$kind" "$work/qt-$kind"
  cp "$windows_build/bin/TokinoeEditer.exe" "$work/wine-$kind/"
  cp "$build/bin/TokinoeEditer" "$build/bin/tokinoe-fonts.conf" "$work/qt-$kind/"
  cp "$build/bin/qtbase_ja.qm" "$work/qt-$kind/" 2>/dev/null || true
done
mkdir -p "$work/tools"
cp "$windows_build/bench/editor_watch.exe" "$windows_build/bench/wic_decode.exe" "$work/tools/"

# The session's first program hands its output to Wine's own processes.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

: >"$work/times"  # "LABEL MS"
fail() {
  echo "editor-figures: $*" >&2
  exit 1
}

# wine_start KIND: one fresh start of TokinoeEditer.exe on the KIND
# schedule; with the JPEG schedule, the clicks too.
wine_start() {
  local kind=$1 steps="" line x y name rest
  [[ $kind == jpeg ]] && steps=steps
  cp "$work/wine-$kind.dat" "$work/wine-$kind/WallPaper.dat"
  coproc WATCH { cd "$work/wine-$kind" && exec wine "$work/tools/editor_watch.exe" TokinoeEditer.exe $steps \
    2>"$work/watch.err"; }
  # Bash drops the coprocess's descriptors once it has ended: a copy of
  # its output's keeps the lines it has not read yet.
  # shellcheck disable=SC2153  # WATCH_PID is set by coproc
  local watch_pid=$WATCH_PID out
  exec {out}<&"${WATCH[0]}"
  while IFS= read -r line <&"$out"; do
    line=${line%$'\r'}
    if [[ $line == click\ * ]]; then
      read -r _ x y <<<"$line"
      xdotool mousemove "$x" "$y" click 1
    else
      read -r name rest <<<"$line"
      # shellcheck disable=SC2086  # the figures are words
      set -- $rest
      case $name in
      shown)
        echo "wine-$kind-shown $1" >>"$work/times"
        echo "wine-$kind-painted $2" >>"$work/times"
        ;;
      ready) echo "wine-$kind-ready $1" >>"$work/times" ;;
      poll-gap) echo "wine-poll-gap $1" >>"$work/times" ;;
      text)
        # The thumbnail's click showed the second entry's picture.
        if [[ $rest == select\ * && $rest != *'\photo1.jpg' ]]; then
          fail "TokinoeEditer.exe showed '${rest#select }' for the second entry"
        fi
        ;;
      select | step-new | step-cached)
        echo "wine-$name-text $1" >>"$work/times"
        echo "wine-$name $2" >>"$work/times"
        echo "wine-release $3" >>"$work/times"
        echo "wine-lag $4" >>"$work/times"
        echo "wine-$name-painted $5" >>"$work/times"
        ;;
      preview)
        echo "wine-preview-shown $1" >>"$work/times"
        echo "wine-preview-ready $2" >>"$work/times"
        echo "wine-release $3" >>"$work/times"
        echo "wine-lag $4" >>"$work/times"
        echo "wine-preview-painted $5" >>"$work/times"
        ;;
      esac
    fi
  done
  exec {out}<&-
  wait "$watch_pid" || fail "editor_watch.exe failed: $(cat "$work/watch.err")"
}

# The lines of the Linux editor's watch log matching a pattern.
watched() { grep -c "$1" "$work/watch.log" 2>/dev/null || true; }
wait_watched() {
  local want=${2:-1}
  for _ in $(seq 2000); do
    (($(watched "$1") >= want)) && return
    sleep 0.01
  done
  fail "the Linux editor did not report '$1' ($want times): $(cat "$work/qt.err")"
}
qt_click() {
  local x y w h
  read -r x y w h < <(awk -v n="$1" '$1 == "rect" && $2 == n {print $3, $4, $5, $6}' "$work/watch.log" | tail -1)
  [[ -n $h ]] || fail "the Linux editor reported no place for $1"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# qt_start KIND: as wine_start, for the Linux editor.
qt_start() {
  local kind=$1
  cp "$work/qt-$kind.dat" "$work/qt-$kind/WallPaper.dat"
  : >"$work/watch.log"
  (
    cd "$work/qt-$kind"
    export LD_PRELOAD=$work/qt_editor_watch.so TOKINOE_EDITOR_WATCH=$work/watch.log
    echo "$EPOCHREALTIME" >"$work/qt.start"
    exec ./TokinoeEditer
  ) 2>"$work/qt.err" &
  local pid=$!
  wait_watched '^ready SetForm'
  # Time to paint, before a click or the end.
  sleep 0.4
  if [[ $kind == jpeg ]]; then
    qt_click Image1
    wait_watched '^done' 1
    sleep 0.4
    qt_click SpeedButtonTest
    wait_watched '^ready TestForm'
    wait_watched '^done' 2
    sleep 0.4
    qt_click SpeedButton4
    wait_watched '^done' 3
    sleep 0.4
    qt_click SpeedButton4
    wait_watched '^done' 4
    sleep 0.4
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Press n to its done, in ms; the labels checked on the way. The last
  # paint before a press (or the end) is the one of the step before it.
  awk -v kind="$kind" -v start="$(cat "$work/qt.start")" -v pictures="$work/pictures/" '
    function painted() {
      if (!last_paint) return
      print (n == 0 ? "qt-" kind "-painted" : "qt-" step[n] "-painted"), last_paint - (n ? press : start * 1000)
      last_paint = 0
    }
    BEGIN {step[1] = "select"; step[2] = "preview"; step[3] = "step-new"; step[4] = "step-cached"}
    $1 == "shown" && $2 == "SetForm" {print "qt-" kind "-shown", $3 - start * 1000}
    $1 == "ready" && $2 == "SetForm" {print "qt-" kind "-ready", $3 - start * 1000}
    $1 == "painted" {last_paint = $2}
    $1 == "press" {painted(); press = $2; ++n}
    $1 == "release" {print "qt-release", $2 - press}
    $1 == "shown" && $2 == "TestForm" {print "qt-preview-shown", $3 - press}
    $1 == "ready" && $2 == "TestForm" {print "qt-preview-ready", $3 - press}
    $1 == "done" {
      label = substr($0, index($0, $3))
      if (n == 1) {
        print "qt-select", $2 - press
        if (label != pictures "photo1.jpg") print "bad-label select: " label
      } else if (n == 3 || n == 4) {
        print "qt-" step[n], $2 - press
        if (label == last) print "bad-label step: " label
      }
      last = label
    }
    END {painted()}' "$work/watch.log" >>"$work/times"
  if grep -q '^bad-label' "$work/times"; then
    fail "the Linux editor showed the wrong thing: $(grep '^bad-label' "$work/times")"
  fi
}

# What one of the pictures costs the Windows programs' decoder (WIC, as the
# thumbnails and the preview use it): a fresh process's first decoding and a
# second one.
wine_decode() {
  (cd "$work/tools" && exec wine ./wic_decode.exe "${windows_pictures}photo0.jpg" 2) 2>&1 </dev/null |
    tr -d '\r' >"$work/decode.out" || true
  grep -q '^decode ' "$work/decode.out" || fail "wic_decode.exe failed: $(cat "$work/decode.out")"
  awk '$1 == "decode" {print (++n == 1 ? "wine-decode" : "wine-decode2"), $2}' "$work/decode.out" >>"$work/times"
}

starts=("wine_start jpeg" "wine_start empty" wine_decode "qt_start jpeg" "qt_start empty")
for run in $(seq "$runs"); do
  echo "editor-figures: round $run of $runs..."
  if ((run % 2)); then
    order=("${starts[@]}")
  else
    order=("${starts[4]}" "${starts[3]}" "${starts[2]}" "${starts[1]}" "${starts[0]}")
  fi
  for start in "${order[@]}"; do
    $start
  done
done
if [[ -n ${TIMES_FILE:-} ]]; then
  cp "$work/times" "$TIMES_FILE"
fi

median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
med() { awk -v l="$1" '$1 == l {print $2}' "$work/times" | median; }
all() { awk -v l="$1" '$1 == l {printf "%s%.0f", n++ ? " " : "", $2}' "$work/times"; }
row() {
  local what=$1 wine=$2 qt=$3 w q
  w=$(med "$wine")
  q=${qt:+$(med "$qt")}
  printf '  %-44s %8.1f %8s %6s   wine: %s' "$what" "$w" "${q:+$(printf %.1f "$q")}" \
    "${q:+$(awk -v a="$w" -v b="$q" 'BEGIN {printf "%.1fx", a / b}')}" "$(all "$wine")"
  [[ -n $qt ]] && printf '   linux: %s' "$(all "$qt")"
  echo
}

echo
echo "TokinoeEditer.exe under $(wine --version) beside the Linux TokinoeEditer (Qt $(pkg-config --modversion Qt6Widgets)),"
echo "one 1920x1080 Xvfb, no window manager, $runs fresh starts each ($(nproc) processors, load average$(uptime | sed 's/.*load average://'))"
echo
echo "  median ms                                        Wine    Linux  ratio"
row "start -> shown, six 1920x1080 JPEGs" wine-jpeg-shown qt-jpeg-shown
row "start -> ready, six 1920x1080 JPEGs" wine-jpeg-ready qt-jpeg-ready
row "start -> painted, six 1920x1080 JPEGs" wine-jpeg-painted qt-jpeg-painted
row "start -> shown, empty schedule" wine-empty-shown qt-empty-shown
row "start -> ready, empty schedule" wine-empty-ready qt-empty-ready
row "start -> painted, empty schedule" wine-empty-painted qt-empty-painted
row "press Image1 -> LabelN's new text" wine-select-text ""
row "press Image1 -> handler done" wine-select qt-select
row "press Image1 -> painted" wine-select-painted qt-select-painted
row "press SpeedButtonTest -> preview shown" wine-preview-shown qt-preview-shown
row "press SpeedButtonTest -> preview ready" wine-preview-ready qt-preview-ready
row "press SpeedButtonTest -> preview painted" wine-preview-painted qt-preview-painted
row "press day forward -> Label1's new text (new)" wine-step-new-text ""
row "press day forward -> done (JPEG decoded)" wine-step-new qt-step-new
row "press day forward -> painted (JPEG decoded)" wine-step-new-painted qt-step-new-painted
row "press day forward -> Label1's new text (cached)" wine-step-cached-text ""
row "press day forward -> done (JPEG cached)" wine-step-cached qt-step-cached
row "press day forward -> painted (JPEG cached)" wine-step-cached-painted qt-step-cached-painted
row "one 1920x1080 JPEG through WIC, fresh process" wine-decode ""
row "the same, a second time in that process" wine-decode2 ""
row "press -> release (the click tool's gap)" wine-release qt-release
row "\"click\" asked -> press seen (xdotool's start)" wine-lag ""
row "longest a polled change went unseen" wine-poll-gap ""
