#!/usr/bin/env bash
# A picture the Windows programs carry, kept in the source tree for the
# cross build (which has no Qt to draw it), is what the Linux build's
# drawing tool draws today: the tray icon's .ico, the editor's glyphs.
# usage: windows_drawing_current.sh TOOL FILE_IN_THE_SOURCE_TREE [ICON_IMAGES]
#   ICON_IMAGES: for an icon file, how many images its directory holds
set -euo pipefail
tool=$1 kept=$2 images=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drawn=$work/$(basename "$kept")
QT_QPA_PLATFORM=offscreen "$tool" "$drawn"
if ! cmp -s "$drawn" "$kept"; then
  echo "FAIL: $kept is not what is drawn now; draw it again with:" \
    "QT_QPA_PLATFORM=offscreen $tool $kept" >&2
  exit 1
fi
if [[ -n $images ]]; then
  # An icon directory of that many images (the largest, 256 pixels, stored as 0).
  count=$(od -An -tu2 -j4 -N2 "$kept" | tr -d ' ')
  [[ $count == "$images" ]] || { echo "FAIL: $count images in $kept" >&2; exit 1; }
fi
echo "ok: $kept is drawn as it is kept"
