#include "compose/Calendar.h"

#include "core/CivilDate.h"
#include "compose/ColorRef.h"
#include "compose/Fonts.h"
#include "compose/Placement.h"

#include <QFontMetrics>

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
    default: return {Rgb(255, 0, 0), Rgb(255, 255, 255), Rgb(128, 128, 128)};
    }
}

int PointsFor(std::uint8_t size)
{
    return size == 0 ? 9 : size == 1 ? 11 : 14;
}

QFont CalendarFont(std::uint8_t size)
{
    return MakeFont(QString::fromUtf8(GothicFamily), PointsFor(size), 0);
}

void DrawTextAt(QPainter& p, int x, int y, std::uint32_t color, const QString& text)
{
    p.setPen(ColorFromRef(color));
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

QString DayLabel(int d)
{
    static const char* const fullWidth[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return d < 10 ? QString::fromUtf8(fullWidth[d - 1]) : QString::number(d);
}

}  // namespace

void DrawFramedText(QPainter& dest, int x, int y, std::uint32_t textColor,
                    std::uint32_t frameColor, const QString& text)
{
    if (frameColor != 0) {
        static constexpr int offsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1},
                                              {2, 1}, {0, 2}, {1, 2}, {2, 2}};
        for (const auto& o : offsets)
            DrawTextAt(dest, x + o[0], y + o[1], frameColor, text);
    }
    DrawTextAt(dest, x + 1, y + 1, textColor, text);
}

int CalendarRowHeight(int textHeight)
{
    return static_cast<int>(std::nearbyint(textHeight * 1.5));
}

TCalendarMetrics CalendarMetrics(std::uint8_t size)
{
    const QFontMetrics fm(CalendarFont(size));
    const int th = fm.height();
    return {fm.horizontalAdvance(QStringLiteral("999")), th, CalendarRowHeight(th),
            fm.horizontalAdvance(QStringLiteral("22")), fm.height()};
}

void DrawCalendar(QImage& dest, std::uint8_t position, std::uint8_t size, std::uint8_t colors,
                  std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    if (year < 1 || year > 9999)
        throw std::out_of_range("カレンダーの年が範囲外です: " + std::to_string(year));
    if (month < 1 || month > 12)
        throw std::out_of_range("カレンダーの月が範囲外です: " + std::to_string(month));

    QPainter p(&dest);
    p.setFont(CalendarFont(size));
    p.setBackgroundMode(Qt::TransparentMode);
    const TCalendarMetrics m = CalendarMetrics(size);
    const int cw = m.ColumnWidth;
    const int lh = m.RowHeight;
    const TScheme scheme = SchemeFor(colors);

    // The placed block counts seven rows although a month can need eight.
    const QPoint at = AnchoredPlacement(position, 7 * cw, 7 * lh, dest.width(), dest.height(),
                                        TMargins::Text);
    const int x = at.x();
    int y = at.y();

    DrawFramedText(p, x, y, scheme.Other, scheme.Frame,
                   QString::number(year) + QLatin1Char('.') + QString::number(month));
    y += lh;

    static const char* const weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    DrawFramedText(p, x, y, scheme.Sunday, scheme.Frame, QString::fromUtf8(weekdays[0]));
    for (int i = 1; i < 7; ++i)
        DrawFramedText(p, x + i * cw, y, scheme.Other, scheme.Frame, QString::fromUtf8(weekdays[i]));
    y += lh;

    int c = WeekdayOf(year, month, 1);
    const int days = DaysInMonth(year, month);
    for (int d = 1; d <= days; ++d) {
        if (d == day) {
            // A 2-pixel pen inside the rectangle whose right and bottom edges
            // are exclusive: the path runs one pixel in from each edge.
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(0, 255, 0), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(x + c * cw + 1, y + 1, m.RingWidth, m.RingHeight));
            p.restore();
        }
        DrawFramedText(p, x + c * cw, y, c == 0 ? scheme.Sunday : scheme.Other, scheme.Frame,
                       DayLabel(d));
        if (++c > 6) {
            c = 0;
            y += lh;
        }
    }
}

}  // namespace tokinoe
