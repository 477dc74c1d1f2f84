// The month calendar's layout, colours, frame and ring, with no GUI toolkit:
// text goes through a painter that draws every character as a box, so the
// same assertions run on every system. How Qt's fonts draw it is in
// test_calendar_qt.
#include "BlockTextPainter.h"
#include "PictureFixtures.h"
#include "compose/Calendar.h"
#include "compose/FontNames.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tokinoe;
using tokinoe::test::Crop;
using tokinoe::test::PixelAt;
using tokinoe::test::SamePixels;
using tokinoe::test::TColor;

namespace {

constexpr TColor Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Lime{0, 255, 0};

class Calendar : public ::testing::Test {
protected:
    test::TBlockTextPainter Painter;

    static TPicture Canvas(int w = 400, int h = 400)
    {
        TPicture canvas(w, h, TPixelFormat::Bgr24);
        canvas.Fill(0);
        return canvas;
    }

    // A calendar drawn on a black canvas.
    TPicture Drawn(std::uint8_t position, std::uint8_t size, std::uint8_t colors, std::uint16_t year,
                   std::uint16_t month, std::uint16_t day, int h = 400)
    {
        TPicture canvas = Canvas(400, h);
        DrawCalendar(Painter, canvas, position, size, colors, year, month, day);
        return canvas;
    }
};

struct TRect {
    int X, Y, W, H;
};

// Whether a pixel inside `area` (clipped to the picture) satisfies `test`.
template <typename Test>
bool AnyPixel(const TPicture& picture, TRect area, Test test)
{
    const int left = std::max(0, area.X), top = std::max(0, area.Y);
    const int right = std::min(picture.Width(), area.X + area.W);
    const int bottom = std::min(picture.Height(), area.Y + area.H);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (test(PixelAt(picture, x, y)))
                return true;
    return false;
}

bool HasColor(const TPicture& picture, TRect area, TColor color)
{
    return AnyPixel(picture, area, [&](TColor c) { return c == color; });
}

bool HasInk(const TPicture& picture, TRect area)
{
    return AnyPixel(picture, area, [](TColor c) { return c != Black; });
}

}  // namespace

TEST_F(Calendar, RowHeightRoundsHalvesToEven)
{
    EXPECT_EQ(CalendarRowHeight(13), 20);
    EXPECT_EQ(CalendarRowHeight(15), 22);
    EXPECT_EQ(CalendarRowHeight(14), 21);
    EXPECT_EQ(CalendarRowHeight(17), 26);
    const TCalendarMetrics m = CalendarMetrics(Painter, 1);
    EXPECT_EQ(m.RowHeight, CalendarRowHeight(m.TextHeight));
    EXPECT_GT(m.ColumnWidth, 0);
    // Measured in the gothic face at 9, 11 and 14 points: "999", "9", "22".
    const TFontSpec font = CalendarFont(1);
    EXPECT_EQ(font.Family, GothicFamily);
    EXPECT_EQ(font.Points, 11);
    EXPECT_EQ(m.ColumnWidth, Painter.Measure(font, "999").Width);
    EXPECT_EQ(m.TextHeight, Painter.Measure(font, "9").Height);
    EXPECT_EQ(m.RingWidth, Painter.Measure(font, "22").Width);
    EXPECT_EQ(CalendarFont(0).Points, 9);
    EXPECT_EQ(CalendarFont(2).Points, 14);
}

TEST_F(Calendar, MonthStartingOnSundayFillsFourWeekRows)
{
    const TPicture canvas = Drawn(0, 1, 1, 2009, 2, 0);
    const TCalendarMetrics m = CalendarMetrics(Painter, 1);
    const int x = 20, y = 20, cw = m.ColumnWidth, lh = m.RowHeight;
    // Day 1 in column 0 in the Sunday colour; the first week row is full.
    EXPECT_TRUE(HasColor(canvas, {x, y + 2 * lh, cw, lh}, Red));
    EXPECT_FALSE(HasColor(canvas, {x, y + 2 * lh, cw, lh}, White));
    EXPECT_TRUE(HasColor(canvas, {x + 6 * cw, y + 2 * lh, cw, lh}, White));
    EXPECT_TRUE(HasInk(canvas, {x + 6 * cw, y + 5 * lh, cw, lh}));  // the 28th
    EXPECT_FALSE(HasInk(canvas, {0, y + 6 * lh, 400, 400}));       // no fifth week
    // Title and weekday names use their colours: "日" red, "土" white.
    EXPECT_TRUE(HasColor(canvas, {x, y + lh, cw, lh}, Red));
    EXPECT_TRUE(HasColor(canvas, {x + 6 * cw, y + lh, cw, lh}, White));
    EXPECT_TRUE(HasColor(canvas, {x, y, 4 * cw, lh}, White));
}

TEST_F(Calendar, SixWeekMonthAtABottomPositionOverrunsTheBlockByOneRow)
{
    const int H = 400;
    const TPicture canvas = Drawn(2, 1, 0, 2008, 8, 0, H);  // starts on a Friday
    const int lh = CalendarMetrics(Painter, 1).RowHeight;
    // The last week row starts where the placed block ends, at H - 60.
    EXPECT_TRUE(HasInk(canvas, {0, H - 60, 400, lh}));
    EXPECT_FALSE(HasInk(canvas, {0, H - 60 + lh, 400, 60}));
    EXPECT_FALSE(HasInk(canvas, {0, 0, 400, H - 60 - 7 * lh}));
}

TEST_F(Calendar, UnframedTextIsDrawnOnceOnePixelInFromItsCell)
{
    const TFontSpec font = CalendarFont(1);
    TPicture plain = Canvas();
    Painter.DrawText(plain, font, 21, 21 + Painter.Measure(font, "2009.2").Ascent, 0xFFFFFF, "2009.2");
    const TPicture calendar = Drawn(0, 1, 1, 2009, 2, 0);
    const int lh = CalendarMetrics(Painter, 1).RowHeight;
    EXPECT_TRUE(SamePixels(Crop(calendar, 0, 0, 400, 20 + lh), Crop(plain, 0, 0, 400, 20 + lh)));
}

TEST_F(Calendar, FrameIsDrawnBeforeTheText)
{
    const TFontSpec font{GothicFamily, 14, 0};
    TPicture framed = Canvas();
    DrawFramedText(Painter, framed, font, 10, 10, 0xFFFFFF, 0x0000FF, "25");
    TPicture plain = Canvas();
    DrawFramedText(Painter, plain, font, 10, 10, 0xFFFFFF, 0, "25");
    int white = 0;
    bool frame = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            if (PixelAt(plain, x, y) == White) {
                ++white;
                EXPECT_EQ(PixelAt(framed, x, y), White) << x << "," << y;
            }
            frame = frame || PixelAt(framed, x, y) == Red;
        }
    EXPECT_GT(white, 10);
    EXPECT_TRUE(frame);
}

TEST_F(Calendar, RingIsDrawnUnderTheDayNumber)
{
    const TPicture ringed = Drawn(0, 2, 1, 2026, 12, 15);
    const TPicture plain = Drawn(0, 2, 1, 2026, 12, 0);
    const TPicture outOfMonth = Drawn(0, 2, 1, 2026, 11, 31);  // November has no 31st
    EXPECT_TRUE(SamePixels(outOfMonth, Drawn(0, 2, 1, 2026, 11, 0)));
    const TCalendarMetrics m = CalendarMetrics(Painter, 2);
    // 15 December 2026 is a Tuesday in the third week row.
    const TRect cell{20 + 2 * m.ColumnWidth, 20 + 4 * m.RowHeight, m.RingWidth + 2, m.RingHeight + 2};
    EXPECT_TRUE(HasColor(ringed, cell, Lime));
    EXPECT_FALSE(HasColor(plain, {0, 0, 400, 400}, Lime));
    int covered = 0;
    for (int y = cell.Y; y < cell.Y + cell.H; ++y)
        for (int x = cell.X; x < cell.X + cell.W; ++x)
            if (PixelAt(plain, x, y) == White) {
                EXPECT_EQ(PixelAt(ringed, x, y), White);
                ++covered;
            }
    EXPECT_GT(covered, 0);
}

TEST_F(Calendar, OutOfRangeChoicesFallBackAndBadDatesRaise)
{
    auto draw = [&](std::uint8_t pos, std::uint8_t size, std::uint8_t colors) {
        return Drawn(pos, size, colors, 2026, 12, 15);
    };
    EXPECT_TRUE(SamePixels(draw(0, 7, 1), draw(0, 2, 1)));
    EXPECT_TRUE(SamePixels(draw(0, 1, 9), draw(0, 1, 3)));
    EXPECT_FALSE(SamePixels(draw(0, 1, 2), draw(0, 1, 3)));
    // Index 9 puts the block at (0, 0): the same drawing as index 0, 20 up and left.
    EXPECT_TRUE(SamePixels(Crop(draw(9, 1, 1), 0, 0, 300, 300), Crop(draw(0, 1, 1), 20, 20, 300, 300)));

    TPicture canvas = Canvas();
    const TPicture before = canvas.Clone();
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 0, 5, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 10000, 5, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 2026, 0, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 2026, 13, 1), std::out_of_range);
    EXPECT_TRUE(SamePixels(canvas, before));
}
