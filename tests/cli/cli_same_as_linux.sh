#!/usr/bin/env bash
# tokinoe-cli built for Windows, run under Wine, against the Linux build's:
# import of a schedule with Japanese text writes the same file, dump prints
# the same JSON, match over a table of moments (folder rotation included)
# and schedule over a range give the same answers, and bad input the same
# one-line error. Everything runs in a folder with a Japanese name, with
# relative paths, so that the outputs name the same files on both systems.
# Usage: cli_same_as_linux.sh PREFIX WINDOWS_CLI LINUX_CLI. Exit 77 = skipped.
set -uo pipefail
prefix=$(realpath -m "${1:?usage: cli_same_as_linux.sh PREFIX WINDOWS_CLI LINUX_CLI}")
windows_cli=$(realpath -m "${2:?}")
linux_cli=${3:+$(realpath -m "$3")}
here=$(cd "$(dirname "$0")" && pwd)
command -v wine >/dev/null || { echo "skipped: wine is not installed"; exit 77; }
if [[ -z $linux_cli || ! -x $linux_cli ]]; then
  echo "skipped: the Linux tokinoe-cli ('$linux_cli') is not built (build the Linux tree first)"
  exit 77
fi

work=$(mktemp -d /tmp/tokinoe-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/日本語 スケジュール"
mkdir -p "$folder/pics"
cd "$folder" || exit 1
for f in 1.bmp 2.bmp 3.BMP a.jpg Ｂ.jpg c.jpeg notes.txt; do printf x >"pics/$f"; done

linux() { "$linux_cli" "$@"; }
windows() { "$here/../win32/wine-run.sh" "$prefix" "$windows_cli" "$@"; }

failed=0
# Runs one command on both systems; stdout, stderr and status must agree.
same() {
  local what=$1
  shift
  linux "$@" >linux.out 2>linux.err
  local linux_status=$?
  windows "$@" >windows.out 2>windows.err
  local windows_status=$?
  if [[ $linux_status != "$windows_status" ]] || ! cmp -s linux.out windows.out ||
     ! cmp -s linux.err windows.err; then
    echo "FAILED: $what: status $linux_status (Linux) / $windows_status (Windows)"
    diff linux.out windows.out | head -20
    diff linux.err windows.err | head -5
    failed=1
  else
    echo "same: $what ($(wc -l <linux.out) lines, status $linux_status)"
  fi
}

cat >'予定.json' <<'JSON'
{"RunMode":1,"CpuCheck":1,"Entries":[
 {"ImagePath":"写真/元日.jpg","Months":1,"Days":1,"CaptionText":"あけましておめでとう ～①","FontName":"ＭＳ 明朝"},
 {"ImagePath":"写真/月末.bmp","Days":1073741824,"CaptionText":"月末です"},
 {"ImagePath":"pics/1.bmp","ByFolder":1,"Hours":16777215},
 {"ImagePath":"写真/週末.jpeg","Weekdays":65,"OverlayA":{"Path":"重ね/左.bmp","X":10,"Transparent":1}},
 {"ImagePath":"写真/朝.jpg","Hours":128,"Minutes":1,"SoundPath":"音/朝.wav"},
 {"ImagePath":"写真/夏.jpg","Months":224},
 {"ImagePath":"写真/正午.jpg","Hours":4096,"ProgramPath":"道具/時報.exe"},
 {"ImagePath":"pics/c.jpeg","ByFolder":1,"Minutes":8,"LastTurn":255},
 {"CaptionText":"表示：①②③ ｶﾀｶﾅ ㈱ 髙橋"}
]}
JSON

linux import '予定.json' linux.dat || failed=1
windows import '予定.json' windows.dat || failed=1
if ! cmp -s linux.dat windows.dat; then
  echo "FAILED: import wrote different files"
  failed=1
else
  echo "same: the imported file, byte for byte"
fi
same "dump of the Linux file" dump linux.dat
same "dump of the Windows file" dump windows.dat

moments=()
days_in=(31 29 31 30 31 30 31 31 30 31 30 31)  # 2024, a leap year
for month in {1..12}; do
  for day in 1 15 28 29 30 31; do
    ((day > days_in[month - 1])) && continue
    for hour in 0 7 12 23; do
      for minute in 0 15 55; do
        moments+=("$(printf '2024-%02d-%02dT%02d:%02d' "$month" "$day" "$hour" "$minute")")
      done
    done
  done
done
same "match over ${#moments[@]} moments" match linux.dat "${moments[@]}"
same "schedule over four days" schedule linux.dat 2024-02-27T22:03 2024-03-02T02:00
same "a moment that is no date" match linux.dat 2024-02-30T10:00
same "JSON that is no schedule" import linux.dat broken.dat
same "a missing file" dump 無い.dat

windows --help >help.out 2>&1
if ! grep -q '^  render ' help.out || ! grep -q '^  resample ' help.out; then
  echo "FAILED: the Windows --help does not list render and resample"
  failed=1
fi
# The user's folder as Windows names it, and none of Linux's.
if ! grep -qF '%APPDATA%\tokinoe\' help.out || grep -qE 'XDG|~/\.config' help.out; then
  echo "FAILED: the Windows --help names the user's folder so: $(grep -A1 'own folder' help.out)"
  failed=1
fi
same "render of an entry out of range" render linux.dat 100 out.bmp --size 10x10 --date 2024-01-01
same "render on a day that is not" render linux.dat 0 out.bmp --size 10x10 --date 2024-02-30
exit $failed
