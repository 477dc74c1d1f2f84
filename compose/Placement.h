// Display modes and the anchored placement of pictures, captions and the
// calendar on the canvas.
#pragma once


namespace tokinoe {

// A point on the canvas, in pixels from its top-left corner.
struct TPoint {
    int X = 0;
    int Y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};

// Layout values of an entry.
enum TLayout : int {
    LayoutFit = 0,      // 拡大: scaled with the aspect kept, centred
    LayoutStretch = 1,  // 全面: stretched over the whole canvas
    LayoutTile = 2,     // 並べる: tiled from the top-left corner
    LayoutAnchoredFirst = 3,  // 3..11: natural size at position index Layout - 3
    LayoutAnchoredLast = 11,
};

// Position index 0..8: column = index / 3 (left, centre, right), row =
// index % 3 (top, middle, bottom).
inline constexpr int PositionCount = 9;

enum class TMargins {
    Picture,  // no margins
    Text,     // 20 left, right and top, 60 at the bottom
};

// Top-left corner of a w x h block at position `index` on a canvasW x
// canvasH canvas. The centre column and middle row ignore the margins; the
// halving truncates toward zero, so a block larger than the canvas gets a
// negative offset. Text blocks with an index outside 0..8 stand at (0, 0).
constexpr TPoint AnchoredPlacement(int index, int w, int h, int canvasW, int canvasH,
                                   TMargins margins)
{
    if (index < 0 || index >= PositionCount)
        return {0, 0};
    const bool text = margins == TMargins::Text;
    const int left = text ? 20 : 0;
    const int right = text ? 20 : 0;
    const int top = text ? 20 : 0;
    const int bottom = text ? 60 : 0;
    int x = 0;
    switch (index / 3) {
    case 0: x = left; break;
    case 1: x = (canvasW - w) / 2; break;
    default: x = canvasW - w - right; break;
    }
    int y = 0;
    switch (index % 3) {
    case 0: y = top; break;
    case 1: y = (canvasH - h) / 2; break;
    default: y = canvasH - h - bottom; break;
    }
    return {x, y};
}

}  // namespace tokinoe
