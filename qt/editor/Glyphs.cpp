/*
 * Paints the flat buttons' pictures with QPainter instead of loading image files. MakeGlyph has
 * Render make two pixmaps, one in colour and one in greys, and puts both into a QIcon. Render
 * clears a 16 x 16 pixmap, picks the ink and accent colours and passes its painter to Draw, whose
 * switch holds one recipe per glyph and shares the helpers Triangle, Arrow and Cross. The
 * painter's pen and brush carry over from one shape to the next, so the order of the setPen and
 * setBrush calls inside a case decides how each shape looks.
 */
#include "qt/editor/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace tokinoe::editor {

namespace {

// Filled with the current brush and outlined with the current pen; the tip sits halfway up the
// side it points to. For the box (3, 2, 10, 12) and `left`, the corners are (13, 2), (3, 8) and
// (13, 14).
void Triangle(QPainter& p, bool left, QRectF box)
{
    QPolygonF t;
    if (left)
        t << QPointF(box.right(), box.top()) << QPointF(box.left(), box.center().y())
          << QPointF(box.right(), box.bottom());
    else
        t << QPointF(box.left(), box.top()) << QPointF(box.right(), box.center().y())
          << QPointF(box.left(), box.bottom());
    p.drawPolygon(t);
}

// A shaft from x 4 to 12 at half height, with two head strokes running 3.5 back from the tip at 45
// degrees. Lines alone, so only the caller's pen matters.
void Arrow(QPainter& p, bool left)
{
    const qreal y = 8;
    p.drawLine(QPointF(4, y), QPointF(12, y));
    if (left) {
        p.drawLine(QPointF(4, y), QPointF(7.5, y - 3.5));
        p.drawLine(QPointF(4, y), QPointF(7.5, y + 3.5));
    } else {
        p.drawLine(QPointF(12, y), QPointF(8.5, y - 3.5));
        p.drawLine(QPointF(12, y), QPointF(8.5, y + 3.5));
    }
}

// The two diagonals of the box; colour and thickness come from the pen set before the call.
void Cross(QPainter& p, QRectF box)
{
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// Draws the glyph in `ink`; `accent` colours the parts that carry meaning.
void Draw(QPainter& p, TGlyph glyph, const QColor& ink, const QColor& accent, bool disabled)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The outline used by any case that sets no pen of its own before its first shape.
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case TGlyph::MoveBack:
    case TGlyph::MoveNext: {
        // A card with an arrow beside it.
        const bool left = glyph == TGlyph::MoveBack;
        p.setBrush(disabled ? QColor(220, 220, 220) : QColor(200, 225, 250));
        // Card and triangle swap sides: for MoveBack the card spans x 8.5 to 14.5 and the triangle
        // 1 to 7, for MoveNext 1.5 to 7.5 and 9 to 15.
        p.drawRect(QRectF(left ? 8.5 : 1.5, 3.5, 6, 9));
        p.setBrush(accent);
        // With the pen off the triangle fills just its box and gets no ink outline.
        p.setPen(Qt::NoPen);
        Triangle(p, left, left ? QRectF(1, 4, 6, 8) : QRectF(9, 4, 6, 8));
        break;
    }
    case TGlyph::Clear:
        p.setBrush(disabled ? QColor(220, 220, 220) : Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
        Cross(p, QRectF(5.5, 5.5, 5, 5));
        break;
    case TGlyph::AllClear:
        p.setBrush(disabled ? QColor(220, 220, 220) : Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 10, 10));
        // Drawn second, so its fill hides the overlapped corner of the first square and the two
        // look stacked. The cross below is centred on this front square, at (6.5, 9.5).
        p.drawRect(QRectF(1.5, 4.5, 10, 10));
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
        Cross(p, QRectF(4, 7, 5, 5));
        break;
    case TGlyph::Picture: {
        p.setBrush(disabled ? QColor(220, 220, 220) : QColor(190, 225, 255));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // The frame has its outline by now; hill and disc are plain fills that stay inside it.
        p.setPen(Qt::NoPen);
        p.setBrush(disabled ? ink : QColor(60, 150, 60));
        QPolygonF hill;
        hill << QPointF(2, 13) << QPointF(6.5, 7) << QPointF(9.5, 10.5) << QPointF(11, 9)
             << QPointF(14, 13);
        p.drawPolygon(hill);
        p.setBrush(disabled ? ink : QColor(240, 170, 30));
        p.drawEllipse(QPointF(11, 5.5), 1.6, 1.6);
        break;
    }
    case TGlyph::Delete:
        p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        Cross(p, QRectF(4, 4, 8, 8));
        break;
    case TGlyph::Color: {
        const QColor parts[4] = {QColor(230, 40, 40), QColor(40, 170, 40), QColor(40, 90, 230),
                                 QColor(240, 200, 30)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(disabled ? QColor(200, 200, 200) : parts[i]);
            // i % 2 gives the column and i / 2 the row: i = 2 lands at (1.5, 8.5) and i = 3 at
            // (8.5, 8.5).
            p.drawRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
        }
        break;
    }
    case TGlyph::Font: {
        QFont f("Serif");
        // Set in pixels, not points, so the letter fits the 16-pixel square whatever the screen's
        // resolution.
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case TGlyph::Sound: {
        p.setBrush(ink);
        QPolygonF speaker;
        speaker << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5) << QPointF(9, 13.5)
                << QPointF(5, 10) << QPointF(2, 10);
        p.drawPolygon(speaker);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1.3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise.
        // Starting at -60 and spanning 120 degrees leaves the right-hand bulge of each ellipse.
        p.drawArc(QRectF(7, 4.5, 5, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 2, 8, 12), -60 * 16, 120 * 16);
        break;
    }
    case TGlyph::Program:
        p.setBrush(disabled ? QColor(220, 220, 220) : Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(2, 3, 12, 3));
        p.setBrush(ink);
        Triangle(p, false, QRectF(6, 7.5, 4.5, 5));
        break;
    case TGlyph::Preview:
        p.setBrush(disabled ? QColor(220, 220, 220) : Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        // The upright hand above still used the ink pen; only the second one takes the accent.
        p.setPen(QPen(accent, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case TGlyph::Toggle:
        p.setBrush(disabled ? QColor(220, 220, 220) : Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(5, 8) << QPointF(7.2, 10.5) << QPointF(11.5, 5));
        break;
    case TGlyph::DayBack:
    case TGlyph::DayForward:
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        Triangle(p, glyph == TGlyph::DayBack, QRectF(3, 2, 10, 12));
        break;
    case TGlyph::HourBack:
    case TGlyph::HourForward:
        p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        Arrow(p, glyph == TGlyph::HourBack);
        break;
    // The pixmap stays fully transparent, so the icon exists but shows nothing.
    case TGlyph::None:
        break;
    }
}

QPixmap Render(TGlyph glyph, bool disabled)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined; clearing it also lets the button show through around
    // the glyph.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor ink = disabled ? QColor(160, 160, 160) : QColor(40, 40, 40);
    QColor accent;
    switch (glyph) {
    case TGlyph::Clear:
    case TGlyph::AllClear:
    case TGlyph::Delete: accent = QColor(210, 40, 40); break;
    case TGlyph::Toggle: accent = QColor(30, 140, 40); break;
    case TGlyph::Font: accent = QColor(30, 60, 170); break;
    default: accent = QColor(30, 90, 190); break;
    }
    // Comes after the switch so that grey replaces whichever accent the glyph was given.
    if (disabled)
        accent = QColor(170, 170, 170);
    Draw(p, glyph, ink, accent, disabled);
    return pixmap;
}

}  // namespace

QIcon MakeGlyph(TGlyph glyph)
{
    QIcon icon;
    icon.addPixmap(Render(glyph, false), QIcon::Normal);
    // Without a picture for this mode, Qt would derive a greyed one from the normal picture.
    icon.addPixmap(Render(glyph, true), QIcon::Disabled);
    return icon;
}

}  // namespace tokinoe::editor
