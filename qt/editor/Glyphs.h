// The small pictures of the flat buttons, drawn by the program itself.
#pragma once

#include <QIcon>

namespace tokinoe::editor {

enum class TGlyph {
    MoveBack,     // entry one place earlier
    MoveNext,     // entry one place later
    Clear,        // reset one entry
    AllClear,     // reset every entry
    Picture,      // choose a picture
    Delete,       // remove an overlay
    Color,        // choose a colour
    Font,         // choose the caption font
    Sound,        // choose a sound
    Program,      // choose a program
    Preview,      // open the year preview
    Toggle,       // tick or clear a whole group
    DayBack,      // preview: one day back
    HourBack,     // preview: one hour back
    HourForward,  // preview: one hour forward
    DayForward,   // preview: one day forward
};

// Normal and greyed (disabled) pictures of a glyph, 16 x 16 unless noted.
QIcon MakeGlyph(TGlyph glyph);

}  // namespace tokinoe::editor
