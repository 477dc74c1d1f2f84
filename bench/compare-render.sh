#!/usr/bin/env bash
# Renders the same schedule with two builds of tokinoe-cli and compares the
# wallpapers byte for byte: every display mode (fit, stretch, tile and the
# nine anchors) with BMP, JPEG, PNG with transparency and GIF pictures
# (plain and transparent), keyed overlays (24-bit and with transparency) and
# plain ones with transparency, captions with and without an outline in
# regular, bold, italic and both, every calendar size and colour scheme, the
# previous wallpaper reloaded, each through the saved wallpaper and the
# preview, on a landscape and a portrait canvas.
#
# usage: bench/compare-render.sh OLD_CLI NEW_CLI
#   Each CLI is a tokinoe-cli with its tokinoe-cli-qt beside it. Prints one
#   line per differing render and a summary; exits 1 when any differs.
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 OLD_CLI NEW_CLI" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
for cli in "$old" "$new"; do
  [[ -x $cli ]] || { echo "compare-render: $cli is not a program" >&2; exit 2; }
done
command -v convert >/dev/null || { echo "compare-render: ImageMagick's convert is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pics=$work/pictures
mkdir -p "$pics" "$work/old" "$work/new"

# The pictures: an odd-sized photo-like gradient with detail, in every kind.
convert -size 301x203 gradient:'#2b6cc4'-'#f4a259' \
  \( -size 301x203 xc: +noise Random -blur 0x1 \) -compose overlay -composite \
  -fill white -draw 'circle 150,100 150,40' -fill '#202020' -draw 'rectangle 10,10 60,40' \
  "$pics/photo.png"
convert "$pics/photo.png" -type TrueColor BMP3:"$pics/photo.bmp"
convert "$pics/photo.png" -quality 90 "$pics/photo.jpg"
# Transparency: a soft-edged disc, half-transparent band, fully clear corners.
convert -size 157x113 xc:none -fill 'rgba(200,30,60,1)' -draw 'circle 78,56 78,6' \
  -fill 'rgba(30,200,90,0.5)' -draw 'rectangle 0,40 156,70' -blur 0x3 \
  -fill 'rgba(250,250,20,0.25)' -draw 'rectangle 100,0 156,20' PNG32:"$pics/alpha.png"
convert "$pics/photo.png" -resize 97x67\! -colors 64 "$pics/plain.gif"
convert -size 97x67 xc:none -fill '#3060c0' -draw 'circle 48,33 48,3' -fill red \
  -draw 'rectangle 5,5 25,25' "$pics/clear.gif"
# A keyed overlay: its bottom-left pixel is the key (magenta).
convert -size 120x80 xc:magenta -fill '#10e0e0' -draw 'circle 60,40 60,5' \
  -fill '#e0e010' -draw 'rectangle 5,5 40,30' -type TrueColor BMP3:"$pics/keyed.bmp"
convert -size 120x80 xc:'rgba(255,0,255,0.5)' -fill 'rgba(16,224,224,0.7)' \
  -draw 'circle 60,40 60,5' -fill '#e0e010' -draw 'rectangle 5,5 40,30' PNG32:"$pics/keyed-alpha.png"
# A previous wallpaper for ReloadCurrent.
convert -size 640x400 gradient:'#102030'-'#c0a080' -type TrueColor BMP3:"$pics/previous.bmp"

# The entries, as JSON for `tokinoe-cli import`.
python3 - "$pics" > "$work/schedule.json" <<'PY'
import json, sys
pics = sys.argv[1]
kinds = ["photo.bmp", "photo.jpg", "alpha.png", "plain.gif", "clear.gif"]
entries = []
i = 0
for layout in range(12):
    for kind in kinds:
        e = {"ImagePath": f"{pics}/{kind}", "Layout": layout,
             "BackColor": [0x304050, 0xFFFFFF, 0x000000, 0x80C0FF][i % 4]}
        # Captions: every position, outline on and off, the four styles.
        if i % 3 != 2:
            e.update({"CaptionText": "壁紙の予定 Wallpaper 12:00", "CaptionPos": i % 9,
                      "FontColor": [0xFFFFFF, 0x0000FF, 0x00FF00][i % 3],
                      "FontSize": [9, 12, 20, 28, 48][i % 5],
                      "FontName": ["ＭＳ ゴシック", "ＭＳ Ｐ明朝", "MS PGothic", ""][i % 4],
                      "FontStyle": i % 4, "Outline": (i // 2) % 2, "OutlineColor": 0x202020})
        # The calendar: every size and scheme.
        if i % 2 == 0:
            e.update({"CalendarOn": 1, "CalendarPos": (i // 2) % 9, "CalendarSize": (i // 3) % 3,
                      "CalendarColors": (i // 9) % 4})
        # Overlays: keyed 24-bit, keyed with transparency, plain with transparency.
        over = i % 4
        if over == 1:
            e["OverlayA"] = {"Path": f"{pics}/keyed.bmp", "X": 30 + i, "Y": 20, "Transparent": 1}
        elif over == 2:
            e["OverlayA"] = {"Path": f"{pics}/keyed-alpha.png", "X": 200, "Y": 100 + i, "Transparent": 1}
            e["OverlayB"] = {"Path": f"{pics}/alpha.png", "X": 10, "Y": 10 + i}
        elif over == 3:
            e["OverlayB"] = {"Path": f"{pics}/clear.gif", "X": 500, "Y": 300, "Transparent": 1}
        entries.append(e)
        i += 1
# Every calendar size and scheme once more, on a plain background.
for size in range(3):
    for colors in range(4):
        entries.append({"Layout": 0, "BackColor": 0x808080, "CalendarOn": 1,
                        "CalendarPos": (size * 4 + colors) % 9, "CalendarSize": size,
                        "CalendarColors": colors})
# The previous wallpaper, reloaded when the picture is missing.
entries.append({"ImagePath": f"{pics}/missing.bmp", "ReloadCurrent": 1, "Layout": 0})
print(json.dumps({"RunMode": 0, "CpuCheck": 0, "Entries": entries}, ensure_ascii=False))
PY
count=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['Entries']))" "$work/schedule.json")
reload=$((count - 1))

"$new" import "$work/schedule.json" "$work/WallPaper.dat"

renders=0
differ=0
failed=0
compare() {  # NAME
  renders=$((renders + 1))
  if ! cmp -s "$work/old/$1" "$work/new/$1"; then
    differ=$((differ + 1))
    echo "differs: $1"
  elif [[ $(head -c 2 "$work/new/$1") != BM ]]; then
    # Alike, but not a picture: both failed, which proves nothing.
    failed=$((failed + 1))
    echo "no picture from either: $1: $(head -c 300 "$work/new/$1")"
  fi
}
for index in $(seq 0 $((count - 1))); do
  for size in 1024x640 480x720; do
    for mode in wallpaper preview; do
      name="$index-$size-$mode.bmp"
      flags=()
      [[ $mode == preview ]] && flags=(--preview)
      for side in old new; do
        cli=$old
        [[ $side == new ]] && cli=$new
        out=$work/$side/$name
        if [[ $index -eq $reload && $mode == wallpaper ]]; then
          cp "$pics/previous.bmp" "$out"
        fi
        if ! "$cli" render "$work/WallPaper.dat" "$index" "$out" --size "$size" --date 2026-12-15 \
             "${flags[@]}" 2>"$work/$side.err"; then
          echo "failed: $name: $(cat "$work/$side.err")" >"$out"
        fi
      done
      compare "$name"
    done
  done
done
# The resampler of the command itself, for every kind.
for kind in photo.bmp photo.jpg alpha.png plain.gif clear.gif; do
  for size in 1920x1080 40x30; do
    name="resample-$kind-$size.bmp"
    "$old" resample "$pics/$kind" "$size" "$work/old/$name" 2>&1 | sed 's/^/failed: /' >"$work/old.err" ||
      true
    "$new" resample "$pics/$kind" "$size" "$work/new/$name" 2>&1 | sed 's/^/failed: /' >"$work/new.err" ||
      true
    [[ -s $work/old.err ]] && cp "$work/old.err" "$work/old/$name"
    [[ -s $work/new.err ]] && cp "$work/new.err" "$work/new/$name"
    compare "$name"
  done
done
echo "compare-render: $renders renders, $differ differ, $failed failed alike"
[[ $differ -eq 0 && $failed -eq 0 ]]
