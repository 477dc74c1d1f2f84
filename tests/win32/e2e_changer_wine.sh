#!/usr/bin/env bash
# End to end: the real Tokinoe.exe under Wine with its X11 driver, on a
# private Xvfb with a tray host (trayer) that docks the icon Wine's shell
# gives it; clicks go through the X server (xdotool), what the program's
# windows say is read from inside the prefix (wine_driver.exe). Until the
# editor is built for Windows, a stand-in plays TokinoeEditer.exe (and an
# entry's program): it logs its start and end, can be held open, and saves a
# schedule as the editor would. Every server the test starts is stopped
# again, and every Windows process of the prefix, whatever happens.
#
# The editor cases start the real TokinoeEditer.exe: alone (its window, a
# month ticked with a real click, "更新"), and from the changer's icon.
#
# usage: e2e_changer_wine.sh CASE PREFIX TOKINOE_EXE TOOLS_DIR LINUX_CLI TESTDATA
#   CASE: once | tray | instance | sound | bad-sound | end-session | first-start
#         | editor-window | editor-dialogs | editor-hand-off
#   PREFIX: a prefix made by make-prefix.sh PREFIX x11
#   TOOLS_DIR: tokinoe-cli.exe, editor_stand_in.exe and wine_driver.exe, and
#              TokinoeEditer.exe beside TOKINOE_EXE
#   LINUX_CLI: the Linux build's tokinoe-cli, which composes the reference
# Exit 77 (skipped) when a tool the case needs is missing.
# With E2E_SHOTS=DIR, the screenshots are kept in DIR.
set -euo pipefail

case_name=$1
prefix=$(realpath -m "$2")
tokinoe=$(realpath -m "$3")
tools=$(realpath -m "$4")
linux_cli=${5:+$(realpath -m "$5")}
testdata=$(realpath -m "$6")

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}
need wine wineserver Xvfb trayer xdotool import

fail() {
  echo "e2e_changer_wine $case_name: $*" >&2
  if [[ -f ${work:-}/changer.log ]]; then
    echo "--- changer output:" >&2
    tail -n 40 "$work/changer.log" >&2
  fi
  exit 1
}

work=$(mktemp -d /tmp/tokinoe-wine-XXXXXX)
# A folder name with Japanese and a blank, as users have them.
app="$work/ときのえ フォルダ"
pids=()
source "$(dirname "$0")/wine-x-session.sh"
source "$(dirname "$0")/../support/sound-and-load.sh"
cleanup() {
  # A changer or stand-in left behind goes too.
  stop_wine_session
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$app" "$work/run"
chmod 700 "$work/run"
cp "$tokinoe" "$app/Tokinoe.exe"
wine_x_prefix "$prefix"
export XDG_RUNTIME_DIR=$work/run TOKINOE_TRACE=1
# Texts cross between Wine and us in UTF-8; the system's own words are
# Japanese where the machine has the locale.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  export LANG=ja_JP.UTF-8
else
  export LANG=C.UTF-8
fi
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER

Width=640
Height=480

start_x() {
  start_private_xvfb "${Width}x$Height"
  trayer --edge top --align left --widthtype pixel --width 80 --heighttype pixel --height 24 \
    --SetDockType true --expand false >"$work/trayer.log" 2>&1 &
  pids+=($!)
  local trayer_pid=$!
  for _ in $(seq 600); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    kill -0 "$trayer_pid" 2>/dev/null || fail "trayer did not start: $(cat "$work/trayer.log")"
    sleep 0.05
  done
  start_wine_session
}

# A PulseAudio of our own with a null sink, found by Wine's driver through
# the runtime folder.
start_pulse() {
  need pulseaudio pactl
  start_null_sink "$work/pulse.log" || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
}

# Windows' name for a path of ours.
winpath() { winepath -w "$1" 2>/dev/null; }

driver() { wine "$tools/wine_driver.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# The schedule, as JSON for tokinoe-cli, into the app folder.
write_schedule() {
  printf '%s\n' "$1" >"$work/schedule.json"
  "$linux_cli" import "$work/schedule.json" "${2:-$app/WallPaper.dat}" >/dev/null ||
    fail "import failed"
}

Editor="ときのえ　（壁紙登録）"
# Waits for the editor's window to show.
wait_editor() {
  for _ in $(seq 300); do
    driver visible TSetForm "$Editor" >/dev/null && return
    sleep 0.05
  done
  fail "the editor's window did not show"
}

# The real editor, started alone from the app folder.
editor_pid=""
start_editor() {
  (cd "$app" && exec wine ./TokinoeEditer.exe) </dev/null >>"$work/changer.log" 2>&1 &
  editor_pid=$!
  pids+=("$editor_pid")
  wait_editor
}

# The editor ends by itself within ten seconds, with status 0.
wait_editor_end() {
  for _ in $(seq 200); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.05
  done
  ! kill -0 "$editor_pid" 2>/dev/null || fail "the editor did not close"
  wait "$editor_pid" || fail "the editor ended with a failure"
}

# A real click on control ID of the window CLASS TITLE, at X Y within it
# (its middle by default). The pointer rests a moment before the click:
# Wine takes the window under it from the motion, which it may not have
# handled yet.
click_at() {
  local x y w h
  read -r x y w h < <(driver rect "$1" "$2" "$3") || fail "no control $3 in $1"
  xdotool mousemove $((x + ${4:-w / 2})) $((y + ${5:-h / 2}))
  sleep 0.15
  xdotool click 1
}
# The same in the editor's window.
click_control() { click_at TSetForm "$Editor" "$@"; }

changer_pid=""
start_changer() {
  (cd "$app" && exec wine ./Tokinoe.exe) </dev/null >>"$work/changer.log" 2>&1 &
  changer_pid=$!
  pids+=("$changer_pid")
}

# The changer's trace, its lines ended as on Windows.
trace() { tr -d '\r' <"$work/changer.log" 2>/dev/null; }
count_trace() { trace | grep -c " $1\$" || true; }
# Waits until the trace has told event $1 $2 times (default once).
wait_trace() {
  local want=${2:-1}
  for _ in $(seq 600); do
    [[ $(count_trace "$1") -ge $want ]] && return
    sleep 0.05
  done
  fail "no '$1' (x$want) from the changer"
}

# The changer ends by itself within $1 seconds, with status 0.
wait_changer_end() {
  for _ in $(seq $(($1 * 20))); do
    if ! kill -0 "$changer_pid" 2>/dev/null; then
      local status=0
      wait "$changer_pid" || status=$?
      [[ $status -eq 0 ]] || fail "the changer ended with status $status"
      return
    fi
    sleep 0.05
  done
  fail "the changer did not end"
}

icon=""
wait_icon() {
  for _ in $(seq 400); do
    icon=$(xdotool search --onlyvisible --classname explorer.exe 2>/dev/null | head -1 || true)
    [[ -n $icon ]] && return
    sleep 0.05
  done
  fail "the tray icon did not appear"
}
click_icon() { xdotool mousemove --window "$icon" 5 5 click "$1"; }

keep_shot() {
  if [[ -n ${E2E_SHOTS:-} ]]; then
    mkdir -p "$E2E_SHOTS"
    import -window root "$E2E_SHOTS/wine-$case_name-$1.png" 2>/dev/null || true
  fi
}

# Nanosecond modification time, to see a file written again.
stamp() { stat -c %.9Y "$1"; }

# The mean colour of a 24-bit BMP's pixels, as "#RRGGBB".
bmp_colour() { convert "$1" -resize 1x1\! -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }

Red=255          # 0x0000FF, a colour reference: red
Blue=16711680    # 0xFF0000: blue

case $case_name in
once)
  # One cycle with 起動後終了: the wallpaper composed as the Linux build
  # composes it for a BMP entry and this screen, named in the user's
  # registry, and the program ends with status 0.
  [[ -x $linux_cli ]] || { echo "skipped: the Linux tokinoe-cli is not built"; exit 77; }
  mkdir -p "$app/絵"
  cp "$testdata/libjpeg-turbo/shira_bird8.bmp" "$app/絵/鳥.bmp"
  cp "$testdata/bmpsuite/g/rgb24.bmp" "$app/絵/重ね.bmp"
  write_schedule '{"RunMode":1,"Entries":[{"Hours":16777215,"ImagePath":"絵/鳥.bmp","Layout":8,
    "BackColor":3368601,"OverlayA":{"Path":"絵/重ね.bmp","X":10,"Y":10,"Transparent":1}}]}'
  cp "$app/WallPaper.dat" "$work/reference.dat"
  start_x
  start_changer
  wait_changer_end 60
  [[ $(count_trace wallpaper-set) -eq 1 ]] || fail "not one wallpaper set"
  (cd "$app" && "$linux_cli" render "$work/reference.dat" 0 "$work/linux.bmp" \
    --size ${Width}x$Height --date 2026-12-16) || fail "the Linux build did not render"
  cmp "$app/OriginalPaper.bmp" "$work/linux.bmp" ||
    fail "OriginalPaper.bmp differs from the Linux build's composition"
  wallpaper=$(driver desktop-value Wallpaper)
  [[ $wallpaper == "$(winpath "$app/OriginalPaper.bmp")" ]] ||
    fail "the registry names '$wallpaper' as the wallpaper"
  ;;

tray)
  # Resident: the icon docks in the tray; a left click saves and starts
  # the editor (held open: clicks are ignored meanwhile), the schedule it
  # saves is applied half a second after it ends; a right click ends the
  # changer with the schedule saved.
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Blue}]}" "$work/next.dat"
  cp "$tools/editor_stand_in.exe" "$app/TokinoeEditer.exe"
  touch "$app/TokinoeEditer.hold"
  start_x
  start_changer
  wait_icon
  wait_trace wallpaper-set
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "#FF0000" ]] || fail "the first wallpaper is not red"
  keep_shot icon
  before=$(stamp "$app/WallPaper.dat")
  sleep 0.05
  click_icon 1
  for _ in $(seq 200); do
    grep -q started "$app/TokinoeEditer.log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q started "$app/TokinoeEditer.log" 2>/dev/null || fail "the left click started no editor"
  [[ $(stamp "$app/WallPaper.dat") != "$before" ]] || fail "the schedule was not saved for the editor"
  # While the editor runs, neither button acts.
  click_icon 1
  click_icon 3
  sleep 1
  kill -0 "$changer_pid" 2>/dev/null || fail "a right click ended the changer while the editor ran"
  [[ $(grep -c started "$app/TokinoeEditer.log") -eq 1 ]] || fail "a second editor was started"
  # The editor saves a blue schedule and ends.
  cp "$work/next.dat" "$app/NextSchedule.dat"
  rm "$app/TokinoeEditer.hold"
  wait_trace editor-ended
  wait_trace wallpaper-set 2
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "#0000FF" ]] ||
    fail "the schedule the editor saved was not applied"
  before=$(stamp "$app/WallPaper.dat")
  sleep 0.05
  click_icon 3
  wait_changer_end 20
  [[ $(stamp "$app/WallPaper.dat") != "$before" ]] || fail "the right click did not save the schedule"
  [[ $(count_trace closed) -eq 1 ]] || fail "the close steps did not run once"
  [[ -z $(xdotool search --onlyvisible --classname explorer.exe 2>/dev/null) ]] ||
    fail "the icon stayed in the tray"
  ;;

instance)
  # Two starts at once leave one changer; the other ends at once, with
  # status 0.
  write_schedule '{"Entries":[{"Hours":0}]}'
  start_x
  start_changer
  first=$changer_pid
  start_changer
  second=$changer_pid
  ended=""
  for _ in $(seq 200); do
    for pid in $first $second; do
      if ! kill -0 "$pid" 2>/dev/null; then ended=$pid; break 2; fi
    done
    sleep 0.05
  done
  [[ -n $ended ]] || fail "both changers kept running"
  wait "$ended" || fail "the second changer ended with a failure"
  sleep 1
  [[ $(driver count Tokinoe.exe) == 1 ]] || fail "$(driver count Tokinoe.exe) changers run"
  driver window TMainForm 壁紙変更 >/dev/null || fail "no hidden window 壁紙変更"
  # The one left ends as another program asks it to.
  driver post TMainForm 壁紙変更 16 0 0 || fail "could not post WM_CLOSE"
  changer_pid=$([[ $ended == "$first" ]] && echo "$second" || echo "$first")
  wait_changer_end 20
  ;;

sound)
  # The entry's sound plays through MCI on the PulseAudio null sink to its
  # end, and the entry's program starts.
  need sox
  start_pulse
  # Wine's session first, with its display: winepath below would start one
  # without.
  start_x
  sox -n -r 44100 -c 2 -b 16 "$app/チャイム.wav" synth 1.5 sine 440 2>/dev/null
  cp "$tools/editor_stand_in.exe" "$app/program.exe"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,
    \"SoundPath\":\"$(winpath "$app/チャイム.wav" | sed 's/\\/\\\\/g')\",
    \"ProgramPath\":\"$(winpath "$app/program.exe" | sed 's/\\/\\\\/g')\"}]}"
  start_changer
  wait_trace sound-started
  playing=0
  for _ in $(seq 100); do
    if [[ $(pactl list short sink-inputs | wc -l) -gt 0 ]]; then playing=1; break; fi
    sleep 0.05
  done
  [[ $playing == 1 ]] || fail "nothing played on the sound server"
  wait_trace sound-over
  started=$(trace | sed -n 's/^tokinoe: \([0-9.]*\) sound-started$/\1/p')
  over=$(trace | sed -n 's/^tokinoe: \([0-9.]*\) sound-over$/\1/p')
  awk -v a="$started" -v b="$over" 'BEGIN { exit !(b - a >= 1300 && b - a < 6000) }' ||
    fail "the sound was over after $(awk -v a="$started" -v b="$over" 'BEGIN { print b - a }') ms"
  for _ in $(seq 100); do
    grep -q started "$app/program.log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q started "$app/program.log" 2>/dev/null || fail "the entry's program did not start"
  if driver box-text ときのえ 300 >/dev/null; then fail "a box showed after a good sound"; fi
  driver post TMainForm 壁紙変更 16 0 0
  wait_changer_end 20
  ;;

bad-sound)
  # A sound that cannot be played: the Japanese box, and the entry's
  # program is not started.
  start_x
  printf 'not a sound\n' >"$app/壊れた音.wav"
  cp "$tools/editor_stand_in.exe" "$app/program.exe"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,
    \"SoundPath\":\"$(winpath "$app/壊れた音.wav" | sed 's/\\/\\\\/g')\",
    \"ProgramPath\":\"$(winpath "$app/program.exe" | sed 's/\\/\\\\/g')\"}]}"
  start_changer
  text=$(driver box-text ときのえ 15000) || fail "no box"
  # What went wrong in our words, and what to do.
  expected="音声ファイル「$(winpath "$app/壊れた音.wav")」を再生できませんでした。
理由: 音声や動画のファイルとして読めません（壊れているか、別の種類のファイルです）。
再生できる別のファイルを選んでください。
音声は「ときのえ　（壁紙登録）」の「裏技」ページで選べます。
このファイルについては、ファイルが変わるまで、このお知らせは出しません。"
  [[ $text == "$expected" ]] || fail "the box says '$text'"
  keep_shot box
  sleep 1
  [[ ! -e $app/program.log ]] || fail "the entry's program started after the sound failed"
  # The box blocks nothing: the changer still answers.
  driver close-box ときのえ
  driver post TMainForm 壁紙変更 16 0 0
  wait_changer_end 20
  ;;

end-session)
  # The log-on ends: the close steps run once (schedule saved, wallpaper
  # erased as the entry asks) and the program ends.
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,\"EraseOnExit\":1}]}"
  start_x
  start_changer
  wait_trace wallpaper-set
  before=$(stamp "$app/WallPaper.dat")
  sleep 0.05
  wine wineboot --end-session </dev/null >/dev/null 2>&1 || true
  wait_changer_end 30
  [[ $(count_trace closed) -eq 1 ]] || fail "the close steps ran $(count_trace closed) times"
  [[ $(stamp "$app/WallPaper.dat") != "$before" ]] || fail "the schedule was not saved"
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "#000000" ]] || fail "the wallpaper was not erased"
  ;;

first-start)
  # No data file: the log-on shortcut is made and the editor opens; after it
  # the defaults stay (nothing active, the wallpaper untouched).
  cp "$tools/editor_stand_in.exe" "$app/TokinoeEditer.exe"
  start_x
  start_changer
  wait_trace editor-ended
  grep -q started "$app/TokinoeEditer.log" || fail "the editor did not open"
  startup=$(winepath -u "$(wine cmd /c echo '%APPDATA%' </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)
  # Wine spells the folder StartUp.
  link=$(find "$startup/Microsoft/Windows/Start Menu/Programs" -maxdepth 2 -ipath '*/startup/ときのえ.lnk' |
    head -1)
  [[ -n $link && -f $link ]] || fail "no log-on shortcut in the Startup folder under $startup"
  grep -qa "Tokinoe.exe" "$link" || grep -qa "T.o.k.i.n.o.e...e.x.e" "$link" ||
    fail "the shortcut does not lead to Tokinoe.exe"
  rm -f "$link"
  sleep 1
  [[ ! -e $app/OriginalPaper.bmp ]] || fail "the default schedule changed the wallpaper"
  driver post TMainForm 壁紙変更 16 0 0
  wait_changer_end 20
  ;;

editor-window)
  # The editor alone: its window at the fixed size, in Japanese; a real
  # click on the box "４月" and on "更新" stores April in the first entry,
  # and the editor ends with status 0 after saving.
  cp "$(dirname "$tokinoe")/TokinoeEditer.exe" "$app/"
  write_schedule '{"Entries":[{"Hours":16777215,"CaptionText":"時の絵"}]}'
  Width=1024 Height=768
  start_x
  start_editor
  [[ $(driver client TSetForm "$Editor") == "505 529" ]] ||
    fail "client area $(driver client TSetForm "$Editor")"
  [[ $(driver text TSetForm "$Editor" 645) == "ときのえ（壁紙チェンジャー） Version 5.9.27" ]] ||
    fail "the version line reads '$(driver text TSetForm "$Editor" 645)'"
  sleep 0.5
  keep_shot window
  click_control 213 8   # CheckBoxM3, "４月", on its box
  sleep 0.3
  click_control 162     # BitBtnReturn, "更新"
  wait_editor_end
  dump=$("$linux_cli" dump "$app/WallPaper.dat")
  [[ $(grep -m1 '"Months"' <<<"$dump") == *'"Months": 8,' ]] ||
    fail "entry 1 holds $(grep -m1 '"Months"' <<<"$dump")"
  ;;

editor-dialogs)
  # The system's dialogs open in Japanese from the editor's buttons, and
  # what is answered in them is stored: a picture through the file dialog,
  # a colour, the caption's size through the font dialog (which opens on
  # the entry's own face). The year preview steps by a day. The dialogs are
  # filled in from inside the prefix; the buttons and tabs are clicked.
  cp "$(dirname "$tokinoe")/TokinoeEditer.exe" "$app/"
  cp "$testdata/bmpsuite/g/rgb24.bmp" "$app/絵.bmp"
  write_schedule '{"Entries":[{"Hours":16777215,"Months":4095,"Days":2147483647,"BackColor":3368601}]}'
  Width=1024 Height=768
  start_x
  start_editor
  T=$Editor
  # Waits for the dialog the editor opens and checks its caption.
  wait_dialog() {
    local caption=""
    for _ in $(seq 200); do
      caption=$(driver dialog TSetForm "$T") && [[ -n $caption ]] && break
      sleep 0.05
    done
    [[ $caption == "$1" ]] || { keep_shot "no-$2"; fail "the dialog's caption is '$caption', not '$1'"; }
    sleep 0.3
    keep_shot "dialog-$2"
  }
  # Without a window manager a closed dialog's X window stays about two
  # seconds more and takes the clicks meant for the window under it; and the
  # first click on the window after one of its dialogs only makes it active
  # again: it goes to a label that does nothing.
  wait_closed() {
    for _ in $(seq 200); do
      if [[ -z $(driver dialog TSetForm "$T") ]]; then
        sleep 2.5
        click_control 136
        sleep 0.3
        return
      fi
      sleep 0.05
    done
    fail "the dialog did not close"
  }
  # A page by a click on its tab, where the window's font puts the tabs
  # (their places are not to be had from outside the program, and without
  # a window manager the keyboard does not come back to the window after a
  # dialog).
  show_page() {
    local centres=(20 82 136 195)
    sleep 0.3
    click_control 150 "${centres[$1]}" 9
    sleep 0.3
  }

  picture=$(winpath "$app/絵.bmp")
  click_control 135                  # SpeedButtonN, 画像の選択
  wait_dialog 壁紙指定 file
  [[ $(driver dialog-text TSetForm "$T" 1089) == "ファイルの種類(&T):" ]] ||
    fail "the file dialog does not speak Japanese"
  driver dialog-set TSetForm "$T" 1148:Edit "$picture"
  driver dialog-press TSetForm "$T" 1:Button
  wait_closed

  show_page 1
  click_control 431                  # SpeedButtonBc, 背景色の選択
  wait_dialog 色 colour
  [[ $(driver dialog-text TSetForm "$T" 726) == "赤(&R):" ]] || fail "the colour dialog does not speak Japanese"
  driver dialog-set TSetForm "$T" 706 10
  driver dialog-set TSetForm "$T" 707 20
  driver dialog-set TSetForm "$T" 708 30
  driver dialog-press TSetForm "$T" 1:Button
  wait_closed

  show_page 2
  click_control 502                  # SpeedButtonTx, 文字フォントの選択
  wait_dialog フォントの指定 font
  driver dialog-choose TSetForm "$T" 1138:ComboBox 24 || fail "no size 24 in the font dialog"
  driver dialog-press TSetForm "$T" 1:Button
  wait_closed
  [[ $(driver text TSetForm "$T" 502) == size24 ]] || fail "the font button reads '$(driver text TSetForm "$T" 502)'"

  # The year preview: opens on 1 January, one day forward.
  click_control 161                  # SpeedButtonTest, 動作確認
  P="ときのえ　（動作確認）"
  for _ in $(seq 200); do
    driver visible TTestForm "$P" >/dev/null && break
    sleep 0.05
  done
  [[ $(driver text TTestForm "$P" 808) == 1月1日* ]] || fail "the preview shows '$(driver text TTestForm "$P" 808)'"
  click_at TTestForm "$P" 805                 # SpeedButton4, one day forward
  sleep 0.5
  [[ $(driver text TTestForm "$P" 808) == 1月2日* ]] || fail "after a day the preview shows '$(driver text TTestForm "$P" 808)'"
  keep_shot preview
  driver post TTestForm "$P" 16 0 0
  sleep 0.5

  click_control 162                           # 更新
  wait_editor_end
  dump=$("$linux_cli" dump "$app/WallPaper.dat")
  grep -qF "\"ImagePath\": \"$(printf '%s' "$picture" | sed 's/\\/\\\\/g')\"" <<<"$dump" ||
    fail "the picture was not stored: $(grep -m1 ImagePath <<<"$dump")"
  grep -q '"BackColor": 1971210,' <<<"$dump" || fail "the colour was not stored: $(grep -m1 BackColor <<<"$dump")"
  grep -q '"FontSize": 24,' <<<"$dump" || fail "the size was not stored: $(grep -m1 FontSize <<<"$dump")"
  ;;

editor-hand-off)
  # The changer's left click opens the real editor; moving the second entry
  # before the first there and closing it makes the changer apply it after
  # reading the file again.
  cp "$(dirname "$tokinoe")/TokinoeEditer.exe" "$app/"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red},
    {\"Hours\":16777215,\"BackColor\":$Blue}]}"
  Width=1024 Height=768
  start_x
  start_changer
  wait_icon
  wait_trace wallpaper-set
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "#FF0000" ]] || fail "the first wallpaper is not red"
  click_icon 1
  wait_editor
  sleep 0.5
  keep_shot editor
  click_control 121   # Image1: the second entry
  click_control 130   # SpeedButtonBack, "前に移動"
  click_control 162   # "更新"
  wait_trace editor-ended
  wait_trace wallpaper-set 2
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "#0000FF" ]] ||
    fail "the order the editor saved was not applied"
  driver post TMainForm 壁紙変更 16 0 0
  wait_changer_end 20
  ;;

*)
  fail "unknown case"
  ;;
esac
echo "e2e_changer_wine $case_name: ok"
