// The small pictures of the editor's flat buttons on Windows: the Qt
// editor's own drawings (qt/editor/Glyphs.cpp), drawn at build time by the
// Linux build's make-glyphs into glyphs.bmp, which the program carries as a
// resource.
#pragma once

#include "editor/SetLayout.h"

#include <windows.h>

namespace tokinoe::editor {

// The glyphs in the order of the bitmap's cells: the layout table's.
using TWinGlyph = TButtonGlyph;

// The side of a glyph at `dpi` dots an inch: 16 pixels at 96.
int GlyphSide(int dpi);

// Draws the glyph (greyed when `enabled` is false) centred in `box`, with
// its alpha over what is there, at its side for `dpi`: each pixel of the
// drawing made two or more at whole multiples of 96, smoothly resampled in
// between.
void DrawGlyph(HDC dc, TWinGlyph glyph, const RECT& box, bool enabled, int dpi = 96);

}  // namespace tokinoe::editor
