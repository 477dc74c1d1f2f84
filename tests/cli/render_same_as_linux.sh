#!/usr/bin/env bash
# tokinoe-cli render and resample built for Windows (GDI text, pictures the
# system decodes), run under Wine, against the Linux build's: entries with
# bitmaps in every display mode and with keyed overlays compose the same
# bytes, as wallpaper and as preview; a JPEG within a mean of one level; a
# caption and a calendar in the schedule's Japanese faces put their ink where
# the Linux build puts it (the same IPA fonts at the same sizes, drawn by
# another rasteriser: a few pixels apart at most).
# Usage: render_same_as_linux.sh PREFIX WINDOWS_CLI LINUX_CLI TESTDATA.
# Exit 77 = skipped.
set -uo pipefail
prefix=$(realpath -m "${1:?usage: render_same_as_linux.sh PREFIX WINDOWS_CLI LINUX_CLI TESTDATA}")
windows_cli=$(realpath -m "${2:?}")
linux_cli=${3:+$(realpath -m "$3")}
testdata=$(realpath -m "${4:?}")
here=$(cd "$(dirname "$0")" && pwd)
command -v wine >/dev/null || { echo "skipped: wine is not installed"; exit 77; }
if [[ -z $linux_cli || ! -x $linux_cli ]]; then
  echo "skipped: the Linux tokinoe-cli ('$linux_cli') is not built (build the Linux tree first)"
  exit 77
fi

work=$(mktemp -d /tmp/tokinoe-render-XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/日本語 壁紙"
mkdir -p "$folder/絵"
cd "$folder" || exit 1
cp "$testdata/libjpeg-turbo/shira_bird8.bmp" 絵/鳥.bmp
cp "$testdata/libjpeg-turbo/vgl_6434_0018a.bmp" 絵/小.bmp
cp "$testdata/bmpsuite/g/rgb24.bmp" 絵/重ね.bmp
cp "$testdata/bmpsuite/g/pal8.bmp" 絵/色.bmp
cp "$testdata/libjpeg-turbo/testorig.jpg" 絵/写真.jpg

linux() { "$linux_cli" "$@"; }
windows() { "$here/../win32/wine-run.sh" "$prefix" "$windows_cli" "$@"; }
if ! windows --help 2>/dev/null | grep -q '^  render '; then
  echo "skipped: this Windows build of tokinoe-cli has no render command"
  exit 77
fi

W=640 H=480
{
  echo '{"RunMode":1,"CpuCheck":1,"Entries":['
  echo ' {"ImagePath":"絵/鳥.bmp","Layout":0,"BackColor":3368601},'
  echo ' {"ImagePath":"絵/鳥.bmp","Layout":1},'
  echo ' {"ImagePath":"絵/小.bmp","Layout":2},'
  for layout in 3 4 5 6 7 8 9 10 11; do
    echo " {\"ImagePath\":\"絵/小.bmp\",\"Layout\":$layout,\"BackColor\":$((layout * 1000003))},"
  done
  echo ' {"ImagePath":"絵/小.bmp","Layout":7,"OverlayA":{"Path":"絵/重ね.bmp","X":10,"Y":10,"Transparent":1},'
  echo '  "OverlayB":{"Path":"絵/色.bmp","X":200,"Y":120}},'
  echo ' {"ImagePath":"絵/写真.jpg","Layout":0},'
  echo ' {"BackColor":6316128,"CaptionText":"時の絵の試し書き","FontName":"ＭＳ 明朝","FontSize":24,"FontStyle":1,'
  echo '  "FontColor":16777215,"CaptionPos":0,"CalendarOn":1,"CalendarPos":8,"CalendarSize":1},'
  echo ' {"BackColor":6316128}'
  echo ']}'
} >予定.json
linux import 予定.json WallPaper.dat >/dev/null || exit 1

failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Renders entry $1 on both systems (extra arguments to render follow);
# leaves linux.bmp and windows.bmp.
render() {
  local index=$1
  shift
  rm -f linux.bmp windows.bmp
  linux render WallPaper.dat "$index" linux.bmp --size ${W}x$H --date 2026-12-14 "$@" 2>linux.err ||
    { fail "entry $index on Linux: $(cat linux.err)"; return 1; }
  windows render WallPaper.dat "$index" windows.bmp --size ${W}x$H --date 2026-12-14 "$@" 2>windows.err ||
    { fail "entry $index on Windows: $(cat windows.err)"; return 1; }
}

# The mean difference of two bitmaps' bytes (their pixels, as the files are
# the same size), from cmp's octal listing of the bytes that differ.
mean_difference() {
  cmp -l "$1" "$2" | awk -v n="$(stat -c %s "$1")" '
    function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); s += d < 0 ? -d : d }
    END { printf "%.3f\n", s / n }'
}

# The box "left top right bottom" of the pixels where $1 and $2 differ,
# within the area x0 y0 x1 y1 (inclusive); "none" when they do not.
ink_box() {
  cmp -l "$1" "$2" | awk -v w=$W -v h=$H -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" '
    BEGIN { stride = int((w * 3 + 3) / 4) * 4; l = w; t = h; r = -1; b = -1 }
    { o = $1 - 1 - 54; if (o < 0) next
      y = h - 1 - int(o / stride); x = int((o % stride) / 3)
      if (x < x0 || x > x1 || y < y0 || y > y1) next
      if (x < l) l = x; if (x > r) r = x; if (y < t) t = y; if (y > b) b = y }
    END { if (r < 0) print "none"; else print l, t, r, b }'
}

for index in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
  for mode in wallpaper preview; do
    extra=()
    [[ $mode == preview ]] && extra=(--preview)
    render "$index" "${extra[@]}" || continue
    if cmp -s linux.bmp windows.bmp; then
      echo "same: entry $index ($mode), byte for byte"
    else
      fail "entry $index ($mode) differs: mean $(mean_difference linux.bmp windows.bmp) a byte"
    fi
  done
done

if render 13; then
  mean=$(mean_difference linux.bmp windows.bmp)
  if awk -v m="$mean" 'BEGIN { exit !(m <= 1.0) }'; then
    echo "close: the JPEG entry, mean difference $mean a byte"
  else
    fail "the JPEG entry: mean difference $mean a byte"
  fi
fi

# The caption (top left) and the calendar (bottom right) against the bare
# background of entry 14. The edges they are anchored by agree within 2
# pixels; the far edges within 10, as the rasterisers' advances differ (GDI
# widens an emboldened face's advance by a pixel a character).
render 14 && mv linux.bmp linux-text.bmp && mv windows.bmp windows-text.bmp &&
  render 15 && {
  for area in "caption 0 0 $((W - 1)) $((H / 2 - 1)) 2:2:10:10" \
              "calendar $((W / 2)) $((H / 2)) $((W - 1)) $((H - 1)) 10:10:2:2"; do
    read -r name x0 y0 x1 y1 tolerances <<<"$area"
    linux_box=$(ink_box linux.bmp linux-text.bmp "$x0" "$y0" "$x1" "$y1")
    windows_box=$(ink_box windows.bmp windows-text.bmp "$x0" "$y0" "$x1" "$y1")
    if [[ $linux_box == none || $windows_box == none ]]; then
      fail "the $name has no ink: Linux $linux_box, Windows $windows_box"
    elif awk -v a="$linux_box" -v b="$windows_box" -v t="$tolerances" 'BEGIN {
           split(a, p); split(b, q); split(t, r, ":")
           for (i = 1; i <= 4; i++) { d = p[i] - q[i]; if (d < -r[i] || d > r[i]) exit 1 } }'; then
      echo "close: the $name's ink (left top right bottom), Linux $linux_box, Windows $windows_box"
    else
      fail "the $name's ink (left top right bottom): Linux $linux_box, Windows $windows_box"
    fi
  done
}

# resample: a bitmap the same bytes, a JPEG within a level.
for picture in 絵/鳥.bmp 絵/写真.jpg; do
  rm -f linux.bmp windows.bmp
  linux resample "$picture" 150x90 linux.bmp && windows resample "$picture" 150x90 windows.bmp ||
    { fail "resample $picture"; continue; }
  if cmp -s linux.bmp windows.bmp; then
    echo "same: resample $picture, byte for byte"
  elif [[ $picture == *.jpg ]] &&
       awk -v m="$(mean_difference linux.bmp windows.bmp)" 'BEGIN { exit !(m <= 1.0) }'; then
    echo "close: resample $picture, mean difference $(mean_difference linux.bmp windows.bmp) a byte"
  else
    fail "resample $picture differs: mean $(mean_difference linux.bmp windows.bmp) a byte"
  fi
done
exit $failed
