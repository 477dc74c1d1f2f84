/*
 * Lays out one month as text on a picture: a year.month title, a row of weekday names, then the
 * days in seven columns, with a green ring at the chosen day. DrawCalendar takes its column width
 * and row height from CalendarMetrics, which measures sample strings through the painter.
 * AnchoredPlacement gives the block's corner, and each string then goes through DrawFramedText,
 * which turns a cell's corner into the baseline the painter draws at.
 */
#include "compose/Calendar.h"

#include "core/CivilDate.h"
#include "compose/FontNames.h"
#include "compose/Placement.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tokinoe {

namespace {

constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r | (g << 8) | (b << 16));
}

struct TScheme {
    std::uint32_t Sunday;
    std::uint32_t Other;
    std::uint32_t Frame;
};

TScheme SchemeFor(std::uint8_t colors)
{
    switch (colors) {
    case 0: return {Rgb(255, 0, 0), Rgb(0, 0, 0), 0};
    case 1: return {Rgb(255, 0, 0), Rgb(255, 255, 255), 0};
    case 2: return {Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(192, 192, 192)};
    // Values above 3 also land here, so a stray setting still has a scheme.
    default: return {Rgb(255, 0, 0), Rgb(255, 255, 255), Rgb(128, 128, 128)};
    }
}

int PointsFor(std::uint8_t size)
{
    return size == 0 ? 9 : size == 1 ? 11 : 14;
}

std::string DayLabel(int d)
{
    static const char* const fullWidth[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
    // One-digit days come from the full-width table, so d has to be at least 1; 0 would index
    // before it.
    return d < 10 ? std::string(fullWidth[d - 1]) : std::to_string(d);
}

}  // namespace

TFontSpec CalendarFont(std::uint8_t size)
{
    return {GothicFamily, PointsFor(size), 0};
}

void DrawFramedText(TTextPainter& painter, TPicture& dest, const TFontSpec& font, int x, int y,
                    std::uint32_t textColor, std::uint32_t frameColor, std::string_view text)
{
    const int ascent = painter.Measure(font, text).Ascent;
    if (frameColor != 0) {
        // These are the eight neighbours of (1, 1), where the text itself goes. The frame has to
        // be drawn first, or it would cover the text.
        static constexpr int offsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1},
                                              {2, 1}, {0, 2}, {1, 2}, {2, 2}};
        for (const auto& o : offsets)
            painter.DrawText(dest, font, x + o[0], y + o[1] + ascent, frameColor, text);
    }
    painter.DrawText(dest, font, x + 1, y + 1 + ascent, textColor, text);
}

int CalendarRowHeight(int textHeight)
{
    // In the default rounding mode 15 gives 22.5 and so 22, while 17 gives 25.5 and so 26.
    return static_cast<int>(std::nearbyint(textHeight * 1.5));
}

TCalendarMetrics CalendarMetrics(TTextPainter& painter, std::uint8_t size)
{
    const TFontSpec font = CalendarFont(size);
    const TTextExtent wide = painter.Measure(font, "999");
    const TTextExtent ring = painter.Measure(font, "22");
    const int th = wide.Height;
    return {wide.Width, th, CalendarRowHeight(th), ring.Width, ring.Height};
}

void DrawCalendar(TTextPainter& painter, TPicture& dest, std::uint8_t position, std::uint8_t size,
                  std::uint8_t colors, std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    if (year < 1 || year > 9999)
        throw std::out_of_range("カレンダーの年が範囲外です: " + std::to_string(year));
    if (month < 1 || month > 12)
        throw std::out_of_range("カレンダーの月が範囲外です: " + std::to_string(month));

    const TFontSpec font = CalendarFont(size);
    const TCalendarMetrics m = CalendarMetrics(painter, size);
    const int cw = m.ColumnWidth;
    const int lh = m.RowHeight;
    const TScheme scheme = SchemeFor(colors);

    // The placed block counts seven rows although a month can need eight.
    const TPoint at = AnchoredPlacement(position, 7 * cw, 7 * lh, dest.Width(), dest.Height(),
                                        TMargins::Text);
    const int x = at.X;
    int y = at.Y;

    DrawFramedText(painter, dest, font, x, y, scheme.Other, scheme.Frame,
                   std::to_string(year) + '.' + std::to_string(month));
    y += lh;

    DrawFramedText(painter, dest, font, x, y, scheme.Sunday, scheme.Frame, WeekdayNames[0]);
    for (int i = 1; i < 7; ++i)
        DrawFramedText(painter, dest, font, x + i * cw, y, scheme.Other, scheme.Frame, WeekdayNames[i]);
    y += lh;

    int c = WeekdayOf(year, month, 1);
    const int days = DaysInMonth(year, month);
    for (int d = 1; d <= days; ++d) {
        // The day is not range-checked: 0, or 31 in a 30-day month, matches no cell and leaves the
        // month without a ring. The ring comes before the number, so the digits lie on top.
        if (d == day) {
            // A 2-pixel pen inside the rectangle whose right and bottom edges
            // are exclusive: the path runs one pixel in from each edge.
            painter.DrawEllipse(dest, x + c * cw + 1, y + 1, m.RingWidth, m.RingHeight, 2,
                                Rgb(0, 255, 0));
        }
        DrawFramedText(painter, dest, font, x + c * cw, y, c == 0 ? scheme.Sunday : scheme.Other,
                       scheme.Frame, DayLabel(d));
        // A 31-day month that starts in column 6 has one day in its first week and 30 in five
        // more, which with title and names makes eight rows.
        if (++c > 6) {
            c = 0;
            y += lh;
        }
    }
}

}  // namespace tokinoe
