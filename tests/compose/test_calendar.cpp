#include "QtTestSupport.h"
#include "compose/Calendar.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

using namespace tokinoe;

namespace {

class Calendar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    TQtTextPainter Painter;

    static TPicture Canvas(int w = 400, int h = 400)
    {
        TPicture canvas(w, h, TPixelFormat::Bgr24);
        canvas.Fill(0);
        return canvas;
    }

    // A calendar drawn on a black canvas, as a QImage of its own.
    QImage Drawn(std::uint8_t position, std::uint8_t size, std::uint8_t colors, std::uint16_t year,
                 std::uint16_t month, std::uint16_t day, int h = 400)
    {
        TPicture canvas = Canvas(400, h);
        DrawCalendar(Painter, canvas, position, size, colors, year, month, day);
        return ImageOnRows(canvas).copy();
    }
};

// Rows of `image` in [top, bottom) that hold a pixel of `color` between
// columns left and right.
bool HasColor(const QImage& image, QRect area, QColor color)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

bool HasInk(const QImage& image, QRect area)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::black))
                return true;
    return false;
}

}  // namespace

TEST_F(Calendar, TypefacesNamedInScheduleFilesMapToTheIpaFonts)
{
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(GothicFamily))).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(QFont("MS Gothic")).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(PGothicFamily))).family(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(QFont("MS PGothic")).family(), "IPAPGothic");
    EXPECT_EQ(PixelSizeForPoints(12), 16);
    EXPECT_EQ(PixelSizeForPoints(11), 15);
    EXPECT_EQ(PixelSizeForPoints(9), 12);
}

TEST_F(Calendar, RowHeightRoundsHalvesToEven)
{
    EXPECT_EQ(CalendarRowHeight(13), 20);
    EXPECT_EQ(CalendarRowHeight(15), 22);
    EXPECT_EQ(CalendarRowHeight(14), 21);
    EXPECT_EQ(CalendarRowHeight(17), 26);
    const TCalendarMetrics m = CalendarMetrics(Painter, 1);
    EXPECT_EQ(m.RowHeight, CalendarRowHeight(m.TextHeight));
    EXPECT_GT(m.ColumnWidth, 0);
}

TEST_F(Calendar, MonthStartingOnSundayFillsFourWeekRows)
{
    const QImage canvas = Drawn(0, 1, 1, 2009, 2, 0);
    const TCalendarMetrics m = CalendarMetrics(Painter, 1);
    const int x = 20, y = 20, cw = m.ColumnWidth, lh = m.RowHeight;
    const QColor red(255, 0, 0), white(255, 255, 255);
    // Day 1 in column 0 in the Sunday colour; the first week row is full.
    EXPECT_TRUE(HasColor(canvas, QRect(x, y + 2 * lh, cw, lh), red));
    EXPECT_FALSE(HasColor(canvas, QRect(x, y + 2 * lh, cw, lh), white));
    EXPECT_TRUE(HasColor(canvas, QRect(x + 6 * cw, y + 2 * lh, cw, lh), white));
    EXPECT_TRUE(HasInk(canvas, QRect(x + 6 * cw, y + 5 * lh, cw, lh)));  // the 28th
    EXPECT_FALSE(HasInk(canvas, QRect(0, y + 6 * lh, 400, 400)));       // no fifth week
    // Title and weekday names use their colours: "日" red, "土" white.
    EXPECT_TRUE(HasColor(canvas, QRect(x, y + lh, cw, lh), red));
    EXPECT_TRUE(HasColor(canvas, QRect(x + 6 * cw, y + lh, cw, lh), white));
    EXPECT_TRUE(HasColor(canvas, QRect(x, y, 4 * cw, lh), white));
}

TEST_F(Calendar, SixWeekMonthAtABottomPositionOverrunsTheBlockByOneRow)
{
    const int H = 400;
    const QImage canvas = Drawn(2, 1, 0, 2008, 8, 0, H);  // starts on a Friday
    const int lh = CalendarMetrics(Painter, 1).RowHeight;
    // The last week row starts where the placed block ends, at H - 60.
    EXPECT_TRUE(HasInk(canvas, QRect(0, H - 60, 400, lh)));
    EXPECT_FALSE(HasInk(canvas, QRect(0, H - 60 + lh, 400, 60)));
    EXPECT_FALSE(HasInk(canvas, QRect(0, 0, 400, H - 60 - 7 * lh)));
}

TEST_F(Calendar, UnframedTextIsDrawnOnceOnePixelInFromItsCell)
{
    QImage plain(400, 400, QImage::Format_BGR888);
    plain.fill(Qt::black);
    {
        QPainter p(&plain);
        p.setFont(MakeFont(QString::fromUtf8(GothicFamily), 11, 0));
        p.setPen(Qt::white);
        p.drawText(QPoint(21, 21 + p.fontMetrics().ascent()), QStringLiteral("2009.2"));
    }
    const QImage calendar = Drawn(0, 1, 1, 2009, 2, 0);
    const int lh = CalendarMetrics(Painter, 1).RowHeight;
    EXPECT_EQ(calendar.copy(0, 0, 400, 20 + lh), plain.copy(0, 0, 400, 20 + lh));
}

TEST_F(Calendar, FrameIsDrawnBeforeTheText)
{
    const TFontSpec font{GothicFamily, 14, 0};
    TPicture framedRows = Canvas();
    DrawFramedText(Painter, framedRows, font, 10, 10, 0xFFFFFF, 0x0000FF, "25");
    const QImage framed = ImageOnRows(framedRows);
    TPicture plainRows = Canvas();
    DrawFramedText(Painter, plainRows, font, 10, 10, 0xFFFFFF, 0, "25");
    const QImage plain = ImageOnRows(plainRows);
    int white = 0;
    bool frame = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            if (plain.pixelColor(x, y) == QColor(Qt::white)) {
                ++white;
                EXPECT_EQ(framed.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
            }
            frame = frame || framed.pixelColor(x, y) == QColor(255, 0, 0);
        }
    EXPECT_GT(white, 10);
    EXPECT_TRUE(frame);
}

TEST_F(Calendar, RingIsDrawnUnderTheDayNumber)
{
    const QImage ringed = Drawn(0, 2, 1, 2026, 12, 15);
    const QImage plain = Drawn(0, 2, 1, 2026, 12, 0);
    const QImage outOfMonth = Drawn(0, 2, 1, 2026, 11, 31);  // November has no 31st
    EXPECT_EQ(outOfMonth, Drawn(0, 2, 1, 2026, 11, 0));
    const QColor lime(0, 255, 0);
    const TCalendarMetrics m = CalendarMetrics(Painter, 2);
    // 15 December 2026 is a Tuesday in the third week row.
    const QRect cell(20 + 2 * m.ColumnWidth, 20 + 4 * m.RowHeight, m.RingWidth + 2, m.RingHeight + 2);
    EXPECT_TRUE(HasColor(ringed, cell, lime));
    EXPECT_FALSE(HasColor(plain, ringed.rect(), lime));
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (plain.pixelColor(x, y) == QColor(Qt::white)) {
                EXPECT_EQ(ringed.pixelColor(x, y), QColor(Qt::white));
            }
}

TEST_F(Calendar, OutOfRangeChoicesFallBackAndBadDatesRaise)
{
    auto draw = [&](std::uint8_t pos, std::uint8_t size, std::uint8_t colors) {
        return Drawn(pos, size, colors, 2026, 12, 15);
    };
    EXPECT_EQ(draw(0, 7, 1), draw(0, 2, 1));
    EXPECT_EQ(draw(0, 1, 9), draw(0, 1, 3));
    EXPECT_NE(draw(0, 1, 2), draw(0, 1, 3));
    // Index 9 puts the block at (0, 0): the same drawing as index 0, 20 up and left.
    EXPECT_EQ(draw(9, 1, 1).copy(0, 0, 300, 300), draw(0, 1, 1).copy(20, 20, 300, 300));

    TPicture canvas = Canvas();
    const QImage before = ImageOnRows(canvas).copy();
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 0, 5, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 10000, 5, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 2026, 0, 1), std::out_of_range);
    EXPECT_THROW(DrawCalendar(Painter, canvas, 0, 1, 1, 2026, 13, 1), std::out_of_range);
    EXPECT_EQ(ImageOnRows(canvas), before);
}
