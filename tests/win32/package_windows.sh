#!/usr/bin/env bash
# The Windows distribution under Wine (display-less driver).
#   zip:       the portable zip holds one folder with the two programs,
#              tokinoe-cli.exe and the documents, is at most 5 MB, and the
#              changer runs one cycle from it with its data beside it.
#   installer: in a fresh prefix the installer runs silently, puts the folder
#              under Program Files, the Start-menu shortcuts and the
#              uninstaller's registration; the installed tokinoe-cli.exe and
#              changer run; the silent uninstall removes the programs, the
#              shortcuts (the changer's log-on one too) and the registration,
#              and leaves the user's schedule.
# usage: package_windows.sh CASE BUILD_DIR PREFIX LINUX_CLI WINE_DRIVER
#   PREFIX: the build's prefix (zip) or where to make a fresh one (installer)
# Exit 77 (skipped) when a tool is missing.
set -euo pipefail
case_name=$1
build=$(realpath -m "$2")
prefix=$(realpath -m "$3")
linux_cli=${4:+$(realpath -m "$4")}
driver_exe=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)

for tool in wine wineserver cpack unzip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -x $linux_cli ]] || { echo "skipped: the Linux tokinoe-cli is not built"; exit 77; }

work=$(mktemp -d /tmp/tokinoe-package-XXXXXX)
cleanup() {
  # The fresh prefix's server goes with what runs in it; the build's prefix,
  # which other tests share, is left running.
  if [[ $case_name == installer && -n ${WINEPREFIX:-} ]]; then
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
  ;;

installer)
  installer=$build/package/$name.exe
  [[ -f $installer ]] || { echo "skipped: no installer built (makensis missing)"; exit 77; }
  export WINEPREFIX=$prefix/fresh
  rm -rf "$WINEPREFIX"
  mkdir -p "$prefix"
  "$here/make-prefix.sh" "$WINEPREFIX" >/dev/null || fail "no fresh prefix"
  wine "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
  wineserver -w
  drive=$WINEPREFIX/drive_c
  folder="$drive/Program Files/Tokinoe"
  [[ $(ls "$folder") == "$(printf '%s\n' "${files[@]}" Uninstall.exe | sort)" ]] ||
    fail "the installed folder holds: $(ls "$folder" | tr '\n' ' ')"
  menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/ときのえ"
  for link in "ときのえ　（壁紙登録）.lnk" "ときのえ.lnk"; do
    [[ -f $menu/$link ]] || fail "no Start-menu shortcut $link"
  done
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tokinoe'
  wine reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' |
    grep -q 'C:\\Program Files\\Tokinoe\\Uninstall.exe' || fail "the uninstaller is not registered"
  wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "$version" ||
    fail "the registration has no version"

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

  wine "$folder/Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  wineserver -w
  for f in "${files[@]}" Uninstall.exe; do
    [[ ! -e $folder/$f ]] || fail "the uninstaller left $f"
  done
  [[ -f $folder/WallPaper.dat ]] || fail "the uninstaller removed the user's schedule"
  [[ ! -e $menu ]] || fail "the Start-menu folder stayed"
  [[ ! -e $startup ]] || fail "the log-on shortcut stayed"
  if wine reg query "$key" >/dev/null 2>&1; then fail "the registration stayed"; fi
  echo "package_windows installer: ok"
  ;;
*)
  fail "unknown case"
  ;;
esac
