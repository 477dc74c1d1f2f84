// Display modes and the anchored placement of pictures, captions and the
// calendar on the canvas.
#pragma once

#include "compose/Anchor.h"

#include <QPoint>

namespace tokinoe {

// AnchorPoint as the canvas's point.
constexpr QPoint AnchoredPlacement(int index, int w, int h, int canvasW, int canvasH,
                                   TMargins margins)
{
    const TAnchorPoint at = AnchorPoint(index, w, h, canvasW, canvasH, margins);
    return {at.X, at.Y};
}

}  // namespace tokinoe
