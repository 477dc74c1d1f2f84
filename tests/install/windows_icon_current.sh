#!/usr/bin/env bash
# The Windows programs' icon file, kept in the source tree for the cross
# build (which has no Qt to draw it), is the tray icon's drawing as it is
# drawn today: windows_icon_current.sh MAKE_TRAY_ICON ICO_IN_THE_SOURCE_TREE
set -euo pipefail
make_icon=$1 kept=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$make_icon" "$work/tokinoe.ico"
if ! cmp -s "$work/tokinoe.ico" "$kept"; then
  echo "FAIL: $kept is not the icon drawn now; draw it again with: $make_icon $kept" >&2
  exit 1
fi
# An icon directory of eight images, the largest 256 pixels (stored as 0).
count=$(od -An -tu2 -j4 -N2 "$kept" | tr -d ' ')
[[ $count == 8 ]] || { echo "FAIL: $count images in $kept" >&2; exit 1; }
echo "ok: $kept is the tray icon's drawing"
