// The small pictures of the editor's flat buttons on Windows: the Qt
// editor's own drawings (qt/editor/Glyphs.cpp), drawn at build time by the
// Linux build's make-glyphs into glyphs.bmp, which the program carries as a
// resource.
#pragma once

#include <windows.h>

namespace tokinoe::editor {

// The same glyphs, in the same order, as the Qt editor's TGlyph.
enum class TWinGlyph {
    MoveBack,
    MoveNext,
    Clear,
    AllClear,
    Picture,
    Delete,
    Color,
    Font,
    Sound,
    Program,
    Preview,
    Toggle,
    DayBack,
    HourBack,
    HourForward,
    DayForward,
};

// Draws the glyph (greyed when `enabled` is false) centred in `box`, with
// its alpha over what is there.
void DrawGlyph(HDC dc, TWinGlyph glyph, const RECT& box, bool enabled);

}  // namespace tokinoe::editor
