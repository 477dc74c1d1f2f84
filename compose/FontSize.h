// Font sizes as the schedule file gives them (points) turned into pixels at
// 96 dots per inch, whatever the desktop's scaling: one rule for every
// system's text drawing.
#pragma once

namespace tokinoe {

// The pixel height of the em of a font of `points` at 96 dpi, rounded half
// away from zero: 12 points are 16 pixels.
constexpr int PixelSizeForPoints(int points)
{
    return (points * 96 + 36) / 72;
}

// The em in pixels of a font stored with `points`: a size of 0 asks for the
// typeface's default height, and 12 points stand in.
constexpr int EmPixels(int points)
{
    return PixelSizeForPoints(points > 0 ? points : 12);
}

}  // namespace tokinoe
