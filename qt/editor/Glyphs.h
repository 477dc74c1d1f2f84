// The small pictures of the flat buttons, drawn by the program itself.
#pragma once

#include "editor/SetLayout.h"

#include <QIcon>

namespace tokinoe::editor {

// The layout table names each button's picture.
using TGlyph = TButtonGlyph;

// Normal and greyed (disabled) pictures of a glyph, 16 x 16 unless noted.
QIcon MakeGlyph(TGlyph glyph);

}  // namespace tokinoe::editor
