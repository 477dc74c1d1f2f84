// The month calendar as Qt draws it on Linux: the gothic face that schedule
// files name is the IPA face, and the calendar's title is exactly what
// QPainter draws one pixel in from the block's corner. The layout rules run
// on every system in test_calendar.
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

class CalendarQt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    TQtTextPainter Painter;
};

}  // namespace

TEST_F(CalendarQt, TypefacesNamedInScheduleFilesMapToTheIpaFonts)
{
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(GothicFamily))).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(QFont("MS Gothic")).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(PGothicFamily))).family(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(QFont("MS PGothic")).family(), "IPAPGothic");
    EXPECT_EQ(PixelSizeForPoints(12), 16);
    EXPECT_EQ(PixelSizeForPoints(11), 15);
    EXPECT_EQ(PixelSizeForPoints(9), 12);
}

TEST_F(CalendarQt, UnframedTextIsDrawnOnceOnePixelInFromItsCell)
{
    QImage plain(400, 400, QImage::Format_BGR888);
    plain.fill(Qt::black);
    {
        QPainter p(&plain);
        p.setFont(MakeFont(QString::fromUtf8(GothicFamily), 11, 0));
        p.setPen(Qt::white);
        p.drawText(QPoint(21, 21 + p.fontMetrics().ascent()), QStringLiteral("2009.2"));
    }
    TPicture canvas(400, 400, TPixelFormat::Bgr24);
    canvas.Fill(0);
    DrawCalendar(Painter, canvas, 0, 1, 1, 2009, 2, 0);
    const QImage calendar = ImageOnRows(canvas).copy();
    const int lh = CalendarMetrics(Painter, 1).RowHeight;
    EXPECT_EQ(calendar.copy(0, 0, 400, 20 + lh), plain.copy(0, 0, 400, 20 + lh));
}
