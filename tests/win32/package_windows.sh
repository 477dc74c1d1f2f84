#!/usr/bin/env bash
# The Windows distribution under Wine (display-less driver).
#   zip:       the portable zip holds one folder with the two programs,
#              tokinoe-cli.exe and the documents, is at most 5 MB, and the
#              changer runs one cycle from it with its data beside it.
#   installer: in a fresh prefix the installer runs silently, puts the folder
#              under Program Files, the Start-menu shortcuts and the
#              uninstaller's registration with the installed size; the
#              installed tokinoe-cli.exe and changer run. Installing again
#              while the changer and the editor run ends them and replaces
#              them, and the schedule stays. A program that will not end makes
#              the silent uninstall fail with a non-zero status and change
#              nothing. With the changer and the editor running, the silent
#              uninstall ends them and removes the programs, the shortcuts
#              (the changer's log-on one too) and the registration, and leaves
#              the user's schedule. A second install goes where the first
#              went.
#   installer-pages: the installer and the uninstaller driven page by page,
#              in Japanese only (no English word on any page, button or box);
#              the finish page starts the changer; the uninstaller asks again
#              about a program that will not end and, told to cancel, leaves
#              everything; with the changer and the editor running it removes
#              the programs and the registration and leaves the schedule.
# usage: package_windows.sh CASE BUILD_DIR PREFIX LINUX_CLI WINE_DRIVER
#   With PAGES_DIR set, the texts of every page and box go there too.
#   PREFIX: the build's prefix (zip) or where to make a fresh one (installer)
#   The editor stand-in is taken from beside WINE_DRIVER.
# Exit 77 (skipped) when a tool is missing.
set -euo pipefail
case_name=$1
build=$(realpath -m "$2")
prefix=$(realpath -m "$3")
linux_cli=${4:+$(realpath -m "$4")}
driver_exe=$(realpath -m "$5")
stand_in_exe=$(dirname "$driver_exe")/editor_stand_in.exe
here=$(cd "$(dirname "$0")" && pwd)

for tool in wine wineserver cpack unzip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -x $linux_cli ]] || { echo "skipped: the Linux tokinoe-cli is not built"; exit 77; }

work=$(mktemp -d /tmp/tokinoe-package-XXXXXX)
cleanup() {
  # The fresh prefix's server goes with what runs in it; the build's prefix,
  # which other tests share, is left running.
  if [[ $case_name == installer* && -n ${WINEPREFIX:-} ]]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package_windows $case_name: $*" >&2; exit 1; }

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Tokinoe-$version-win64
files=(ReadMe.txt Tokinoe.exe TokinoeEditer.exe tokinoe-cli.exe ヘルプ.html)

# ReadMe.txt as Windows readers take UTF-8: a byte-order mark, CR LF line
# ends only.
check_readme() {
  [[ $(head -c 3 "$1" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "$1 has no UTF-8 byte-order mark"
  local lines crlf
  lines=$(grep -c '' "$1")
  crlf=$(grep -c $'\r$' "$1" || true)
  ((lines > 10 && crlf == lines)) || fail "$1: $crlf of $lines lines end with CR LF"
}

# A schedule whose only entry applies at any time, ending after one cycle.
write_schedule() {
  printf '%s\n' '{"RunMode":1,"Entries":[{"Hours":16777215,"BackColor":255}]}' >"$work/schedule.json"
  "$linux_cli" import "$work/schedule.json" "$1" >/dev/null || fail "import failed"
}

case $case_name in
zip)
  export WINEPREFIX=$prefix
  (cd "$build" && cpack -G ZIP -B "$work/package") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
  zip=$work/package/$name.zip
  [[ -f $zip ]] || fail "no $name.zip"
  size=$(stat -c %s "$zip")
  ((size <= 5 * 1024 * 1024)) || fail "the zip is $size bytes"
  (cd "$work" && unzip -q "$zip")
  [[ $(ls "$work/$name") == "$(printf '%s\n' "${files[@]}" | sort)" ]] ||
    fail "the folder holds: $(ls "$work/$name" | tr '\n' ' ')"
  check_readme "$work/$name/ReadMe.txt"
  write_schedule "$work/$name/WallPaper.dat"
  (cd "$work/$name" && wine ./Tokinoe.exe) </dev/null >"$work/run.log" 2>&1 ||
    fail "the changer ended with a failure: $(tail -n 5 "$work/run.log")"
  [[ -f $work/$name/OriginalPaper.bmp ]] || fail "no wallpaper beside the programs"
  # Each program says what it is in its version resource, in Japanese.
  for program in Tokinoe TokinoeEditer tokinoe-cli; do
    mapfile -t info < <(wine "$driver_exe" version "$(winepath -w "$work/$name/$program.exe")" </dev/null 2>/dev/null |
      tr -d '\r')
    [[ ${info[0]:-} == ときのえ && ${info[1]:-} == *ときのえ* && ${info[2]:-} == "$version" ]] ||
      fail "$program.exe's version resource: ${info[*]:-none}"
  done
  echo "package_windows zip: ok ($size bytes)"
  exit 0
  ;;

installer | installer-pages)
  installer=$build/package/$name.exe
  [[ -f $installer ]] || { echo "skipped: no installer built (makensis missing)"; exit 77; }
  [[ -f $stand_in_exe ]] || fail "no editor stand-in beside the driver"
  export WINEPREFIX=$prefix/fresh-$case_name
  rm -rf "$WINEPREFIX"
  mkdir -p "$prefix"
  "$here/make-prefix.sh" "$WINEPREFIX" >/dev/null || fail "no fresh prefix"
  drive=$WINEPREFIX/drive_c
  folder="$drive/Program Files/Tokinoe"
  win_folder='C:\Program Files\Tokinoe'
  menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/ときのえ"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tokinoe'
  ;;
*)
  fail "unknown case"
  ;;
esac

driver() {
  wine "$driver_exe" "$@" </dev/null 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
registered() { wine reg query "$key" >/dev/null 2>&1; }
running() { (($(driver count "$1") > 0)); }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
not() { ! "$@"; }
schedule_dump() { "$linux_cli" dump "$folder/WallPaper.dat" 2>&1; }
# A resident schedule (the changer stays) whose only entry applies at any
# time.
write_resident_schedule() {
  printf '%s\n' '{"RunMode":0,"Entries":[{"Hours":16777215,"BackColor":65280}]}' >"$work/resident.json"
  "$linux_cli" import "$work/resident.json" "$folder/WallPaper.dat" >/dev/null || fail "import failed"
  schedule_before=$(schedule_dump)
}
# The installed changer and editor, as the user runs them, until their
# windows are there.
start_programs() {
  (cd "$folder" && wine "$win_folder\\Tokinoe.exe") </dev/null >/dev/null 2>&1 &
  (cd "$folder" && wine "$win_folder\\TokinoeEditer.exe") </dev/null >/dev/null 2>&1 &
  wait_for 200 driver window TMainForm 壁紙変更 >/dev/null || fail "the changer did not start"
  wait_for 200 driver visible TSetForm "ときのえ　（壁紙登録）" >/dev/null || fail "the editor did not start"
}
# A program in the folder that holds a window of the editor's class and
# refuses every close, until its .hold file goes.
start_stubborn() {
  cp "$stand_in_exe" "$folder/stubborn.exe"
  touch "$folder/stubborn.hold"
  (cd "$folder" && wine "$win_folder\\stubborn.exe" TSetForm) </dev/null >/dev/null 2>&1 &
  wait_for 200 driver window TSetForm "" >/dev/null || fail "the stubborn program has no window"
}
end_stubborn() {
  rm -f "$folder/stubborn.hold"
  wait_for 100 not running stubborn.exe || fail "the stubborn program did not end"
  rm -f "$folder"/stubborn.*
}
programs_ended() {
  for program in Tokinoe.exe TokinoeEditer.exe; do
    ! running $program || fail "$program still runs"
  done
}
schedule_kept() {
  [[ $(schedule_dump) == "$schedule_before" ]] || fail "the schedule changed: $(diff <(echo "$schedule_before") <(schedule_dump) | head -5)"
}
programs_in_place() {
  for f in "${files[@]}" Uninstall.exe; do
    [[ -f $folder/$f ]] || fail "$f is gone"
  done
  registered || fail "the registration is gone"
}
# After an uninstall: no program, only the user's data (the schedule and
# the wallpaper drawn from it) in the folder, no registration.
uninstalled() {
  programs_ended
  local left
  left=$(ls "$folder" | grep -vx -e WallPaper.dat -e OriginalPaper.bmp || true)
  [[ -z $left ]] || fail "the uninstaller left: $(tr '\n' ' ' <<<"$left")"
  [[ ! -e $menu ]] || fail "the Start-menu folder stayed"
  ! registered || fail "the registration stayed"
  schedule_kept
}
# Whatever a window or box shows may hold the folder's path, accelerator
# letters "(&N)" and size units, and nothing else in Latin letters.
japanese_only() {
  local what=$1 texts=$2 english
  english=$(cut -d' ' -f3- <<<"$texts" | sed -e "s/$(sed 's/[\\.]/\\&/g' <<<"$win_folder")//g" \
    -e 's/(&[A-Z])//g' -e 's/[0-9.]* *[KMG]B//g' | grep -oE '[A-Za-z]{2,}' | sort -u | tr '\n' ' ' || true)
  [[ -z $english ]] || fail "$what shows English: $english"
}
# The window whose title begins with $1 shows a control with $2 in its text:
# its texts go to $work/pages/$3 (for a look) and must be Japanese.
page() {
  local caption=$1 marker=$2 name=$3 texts=""
  for _ in $(seq 300); do
    texts=$(driver controls '#32770' "$caption" || true)
    grep -qF -- "$marker" <<<"$texts" && break
    sleep 0.1
  done
  mkdir -p "$work/pages"
  printf '%s\n' "$texts" >"$work/pages/$name"
  grep -qF -- "$marker" <<<"$texts" || fail "no page $name (\"$marker\"): $(tail -n +2 <<<"$texts" | tr '\n' '|')"
  japanese_only "the page $name" "$texts"
  [[ -z ${PAGES_DIR:-} ]] || cp "$work/pages/$name" "$PAGES_DIR/"
}
# A page enables its buttons a moment after it shows its texts.
press() {
  wait_for 50 driver press '#32770' "$1" "$2" && return 0
  local status=0
  driver press '#32770' "$1" "$2" || status=$?
  fail "could not press $2 on $1 ($status): $(driver controls '#32770' "$1" | tr '\n' '|')"
}

case $case_name in
installer)
  wine "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
  wineserver -w
  [[ $(ls "$folder") == "$(printf '%s\n' "${files[@]}" Uninstall.exe | sort)" ]] ||
    fail "the installed folder holds: $(ls "$folder" | tr '\n' ' ')"
  for link in "ときのえ　（壁紙登録）.lnk" "ときのえ.lnk"; do
    [[ -f $menu/$link ]] || fail "no Start-menu shortcut $link"
  done
  wine reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' |
    grep -q 'C:\\Program Files\\Tokinoe\\Uninstall.exe' || fail "the uninstaller is not registered"
  wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "$version" ||
    fail "the registration has no version"
  # The installed size in KB: the programs' and documents' (about 5 MB).
  size_kb=$(wine reg query "$key" /v EstimatedSize 2>/dev/null | tr -d '\r' | awk '/EstimatedSize/ {print $3}' || true)
  size_kb=$((${size_kb:-0}))
  files_kb=$(($(cat "${files[@]/#/$folder/}" | wc -c) / 1024))
  ((size_kb + 8 >= files_kb && size_kb <= files_kb + 1024)) ||
    fail "the registration's size is $size_kb KB for $files_kb KB of programs"

  check_readme "$folder/ReadMe.txt"
  wine "$folder/tokinoe-cli.exe" --help </dev/null >"$work/help.txt" 2>&1 || fail "tokinoe-cli.exe failed"
  grep -q "import" "$work/help.txt" || fail "tokinoe-cli.exe --help says: $(head -3 "$work/help.txt")"
  # The first start makes the log-on shortcut (and opens the editor, which
  # is then closed with the session).
  (cd "$folder" && wine ./Tokinoe.exe) </dev/null >/dev/null 2>&1 &
  startup=""
  for _ in $(seq 200); do
    startup=$(find "$drive/users" -ipath '*/startup/ときのえ.lnk' 2>/dev/null | head -1)
    [[ -n $startup ]] && break
    sleep 0.1
  done
  [[ -n $startup ]] || fail "the changer made no log-on shortcut"
  wineserver -k
  wait || true
  # Then one cycle with the user's schedule: wherever the data-folder rule
  # puts it (beside the programs, where Wine lets everyone write).
  write_schedule "$folder/WallPaper.dat"
  (cd "$folder" && wine ./Tokinoe.exe) </dev/null >"$work/run.log" 2>&1 ||
    fail "the installed changer ended with a failure: $(tail -n 5 "$work/run.log")"
  [[ -f $folder/OriginalPaper.bmp ]] || fail "the installed changer drew no wallpaper"

  # Installing again over the running programs ends them (each saves the
  # schedule as it ends) and writes them anew.
  write_resident_schedule
  start_programs
  stamps=$(stat -c %z "$folder/Tokinoe.exe" "$folder/TokinoeEditer.exe")
  wine "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer failed over the running programs"
  programs_ended
  [[ $(stat -c %z "$folder/Tokinoe.exe" "$folder/TokinoeEditer.exe") != "$stamps" ]] ||
    fail "the running programs were not replaced"
  programs_in_place
  schedule_kept

  # A program that will not end: the silent uninstall gives up after its
  # wait with a failure and changes nothing. "_?=" runs it in place, so that
  # its status is its own and not its copy's starter's.
  start_stubborn
  status=0
  driver run "\"$win_folder\\Uninstall.exe\" /S _?=$win_folder" || status=$?
  ((status != 0)) || fail "the silent uninstall succeeded with a program that would not end"
  programs_in_place
  end_stubborn

  # With the changer and the editor running, the silent uninstall as the
  # registration gives it: they end, their files and the registration go.
  start_programs
  wine "$win_folder\\Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  wait_for 300 not registered || fail "the registration stayed"
  wait_for 100 not running Un.exe || fail "the uninstaller did not end"
  uninstalled
  [[ ! -e $startup ]] || fail "the log-on shortcut stayed"

  # An install elsewhere is where the next one goes, whatever its version.
  wine "$installer" /S '/D=C:\Elsewhere' </dev/null >/dev/null 2>&1 || fail "the install elsewhere failed"
  stamp=$(stat -c %z "$drive/Elsewhere/Tokinoe.exe")
  wine "$installer" /S </dev/null >/dev/null 2>&1 || fail "the second install failed"
  [[ $(stat -c %z "$drive/Elsewhere/Tokinoe.exe") != "$stamp" ]] || fail "the second install went elsewhere"
  [[ ! -e $folder/Tokinoe.exe ]] || fail "the second install went to the default folder"
  ;;

installer-pages)
  setup='ときのえ セットアップ'
  uninstall='ときのえ アンインストール'
  # Message boxes take their buttons' words from the system's language.
  japanese_boxes=""
  if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    export LANG=ja_JP.UTF-8
    japanese_boxes=1
  fi
  wine "$installer" </dev/null >/dev/null 2>&1 &
  page "$setup" "ようこそ" 1-welcome
  press "$setup" 1
  page "$setup" "参照" 2-directory
  press "$setup" 1
  page "$setup" "インストールに成功しました" 3-installed
  press "$setup" 1
  page "$setup" "起動する" 4-finish
  ! running Tokinoe.exe || fail "the changer ran before the finish page"
  # The box is ticked: "完了" starts the changer.
  press "$setup" 1
  wait_for 100 running Tokinoe.exe || fail "the finish page did not start the changer"
  wait || true
  registered || fail "the installer did not register the uninstaller"
  # Its first start opens the editor; closed, it saves the first schedule,
  # and then the changer ends too.
  wait_for 200 driver visible TSetForm "ときのえ　（壁紙登録）" >/dev/null ||
    fail "the changer's first start opened no editor"
  driver post TSetForm "ときのえ　（壁紙登録）" 16 0 0
  wait_for 100 not running TokinoeEditer.exe || fail "the editor did not end"
  ask_changer_to_end() { driver post TMainForm 壁紙変更 16 0 0 >/dev/null; sleep 0.4; ! running Tokinoe.exe; }
  wait_for 25 ask_changer_to_end || fail "the changer did not end"

  # A program that will not end: the uninstaller asks, "キャンセル" stops it
  # with nothing removed.
  write_resident_schedule
  start_stubborn
  wine "$win_folder\\Uninstall.exe" </dev/null >/dev/null 2>&1 || fail "the uninstaller did not start"
  page "$uninstall" "アンインストール" 5-confirm
  press "$uninstall" 1
  box=$(driver box-text "$uninstall" 30000) || fail "no question about the program that would not end"
  [[ $box == *終了できませんでした* ]] || fail "the box says: $box"
  box_controls=$(driver box-controls "$uninstall")
  printf '%s\n' "$box_controls" >"$work/pages/6-box"
  [[ -z ${PAGES_DIR:-} ]] || cp "$work/pages/6-box" "$PAGES_DIR/"
  if [[ -n $japanese_boxes ]]; then
    japanese_only "the box" "$box_controls"
  else
    japanese_only "the box" "$(grep -v ' Button ' <<<"$box_controls")"
  fi
  driver box-press "$uninstall" 2 || fail "could not cancel"
  page "$uninstall" "中止" 7-cancelled
  programs_in_place
  # After a stop the installer system leaves "キャンセル" the way out.
  press "$uninstall" 2
  wait_for 100 not running Un.exe || fail "the cancelled uninstaller did not end"
  end_stubborn

  # With the changer and the editor running, the uninstall ends them first.
  start_programs
  wine "$win_folder\\Uninstall.exe" </dev/null >/dev/null 2>&1 || fail "the uninstaller did not start"
  page "$uninstall" "アンインストール" 8-confirm
  press "$uninstall" 1
  page "$uninstall" "完了" 9-removed
  press "$uninstall" 1
  wait_for 100 not running Un.exe || fail "the uninstaller did not end"
  uninstalled
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "package_windows $case_name: ok"
