#!/usr/bin/env bash
# The Windows editor's glyph bitmap, kept in the source tree for the cross
# build (which has no Qt to draw it), is the Qt editor's glyphs as they are
# drawn today: windows_glyphs_current.sh MAKE_GLYPHS BMP_IN_THE_SOURCE_TREE
set -euo pipefail
make_glyphs=$1 kept=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$make_glyphs" "$work/glyphs.bmp"
if ! cmp -s "$work/glyphs.bmp" "$kept"; then
  echo "FAIL: $kept is not the glyphs drawn now; draw them again with:" \
    "QT_QPA_PLATFORM=offscreen $make_glyphs $kept" >&2
  exit 1
fi
echo "ok: $kept is the Qt editor's glyphs"
