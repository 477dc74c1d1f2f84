// The month calendar drawn on the wallpaper, and framed text.
#pragma once

#include "compose/TextPainter.h"
#include "picture/Picture.h"

#include <cstdint>
#include <string_view>

namespace tokinoe {

// The calendar's font at size 0, 1 or 2 (9, 11 and 14 points of the gothic face).
TFontSpec CalendarFont(std::uint8_t size);

// Draws UTF-8 `text` in `font`, its cell's top-left corner one pixel right of
// and below (x, y). A non-zero frame colour first draws the text eight times
// around that point as a one-pixel frame. Colours are 0x00BBGGRR; pure black
// cannot frame.
void DrawFramedText(TTextPainter& painter, TPicture& dest, const TFontSpec& font, int x, int y,
                    std::uint32_t textColor, std::uint32_t frameColor, std::string_view text);

// Draws the calendar of month/year onto `dest` with a ring around `day`.
// Throws std::out_of_range for a year outside 1..9999 or a month outside
// 1..12, before drawing anything.
void DrawCalendar(TTextPainter& painter, TPicture& dest, std::uint8_t position, std::uint8_t size,
                  std::uint8_t colors, std::uint16_t year, std::uint16_t month, std::uint16_t day);

// Where the calendar's title stands, and the measures it is laid out with;
// shared with the tests.
struct TCalendarMetrics {
    int ColumnWidth;  // width of "999"
    int TextHeight;   // height of "9"
    int RowHeight;    // TextHeight * 1.5, halves to even
    int RingWidth;    // width of "22"
    int RingHeight;   // height of "22"
};
TCalendarMetrics CalendarMetrics(TTextPainter& painter, std::uint8_t size);

// Text height times 1.5, rounded to the nearest integer, halves to even.
int CalendarRowHeight(int textHeight);

}  // namespace tokinoe
