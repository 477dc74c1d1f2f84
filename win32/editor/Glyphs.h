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

// Draws the glyph (greyed when `enabled` is false) centred in `box`, with
// its alpha over what is there.
void DrawGlyph(HDC dc, TWinGlyph glyph, const RECT& box, bool enabled);

}  // namespace tokinoe::editor
