// What the composer asks of the system's text drawing: the front end on each
// system supplies it (Qt's on Linux, GDI on Windows), so that the
// composition itself is the same code on both.
#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tokinoe {

// A font as a schedule entry names it: the family as stored (UTF-8, one
// name, never split at commas), the size in points at 96 dots per inch, the
// style bits 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TFontSpec {
    std::string Family;
    int Points = 0;
    std::uint8_t Style = 0;
};

struct TTextExtent {
    int Width = 0;   // the advance of the whole text
    int Height = 0;  // the font's line height
    int Ascent = 0;  // from the line's top to the baseline
};

class TTextPainter {
public:
    virtual ~TTextPainter() = default;

    // The extent of UTF-8 `text` in `font`.
    virtual TTextExtent Measure(const TFontSpec& font, std::string_view text) = 0;

    // Draws UTF-8 `text` in `font` and `colorRef` (0x00BBGGRR) on the 24-bit
    // canvas, the left end of its baseline at (x, baseline), clipped to the
    // canvas, with the system's antialiasing; nothing else of the canvas
    // changes.
    virtual void DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline,
                          std::uint32_t colorRef, std::string_view text) = 0;

    // Draws the outline of the ellipse inscribed in the rectangle (x, y,
    // width, height) with an antialiased pen `penWidth` pixels wide centred
    // on it, clipped to the canvas.
    virtual void DrawEllipse(TPicture& canvas, double x, double y, double width, double height,
                             double penWidth, std::uint32_t colorRef) = 0;
};

}  // namespace tokinoe
