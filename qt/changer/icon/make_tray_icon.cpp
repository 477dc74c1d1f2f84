// Draws Tokinoe's icon: a small framed picture of a hill under the sky with
// a clock face in its corner, for "a picture that follows the time". The
// tray shows it, and the desktop's menus show it from the icon theme at
// every size it asks for, so it is drawn on a 64-unit canvas scaled to the
// size wanted, or written as SVG when the Qt SVG module is there.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#ifdef TOKINOE_ICON_SVG
#include <QSvgGenerator>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Units = 64;

void Draw(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(3, 7, 58, 50);
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0.0, QColor(0x2b, 0x6c, 0xc4));
    sky.setColorAt(1.0, QColor(0xf4, 0xa2, 0x59));
    p.fillPath(clip, sky);

    // Cut to the frame as a shape rather than by clipping, which an SVG
    // writer may drop.
    QPainterPath hill;
    hill.moveTo(frame.left(), 46);
    hill.cubicTo(18, 30, 34, 34, 44, 42);
    hill.cubicTo(52, 38, 58, 40, frame.right(), 44);
    hill.lineTo(frame.bottomRight());
    hill.lineTo(frame.bottomLeft());
    hill.closeSubpath();
    p.fillPath(hill.intersected(clip), QColor(0x3c, 0x8d, 0x4f));
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);

    // The clock face, its hands at five past seven.
    const QPointF centre(44, 23);
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2));
    p.setBrush(QColor(0xfb, 0xf7, 0xea));
    p.drawEllipse(centre, 12, 12);
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(-4.5, 6.0));
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(4.5, -7.8));
}

bool EndsWith(const char* text, const char* tail)
{
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-tray-icon OUTPUT.png [SIZE] | OUTPUT.svg\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    if (EndsWith(argv[1], ".svg")) {
#ifdef TOKINOE_ICON_SVG
        QSvgGenerator svg;
        svg.setFileName(output);
        svg.setSize(QSize(Units, Units));
        svg.setViewBox(QRect(0, 0, Units, Units));
        svg.setTitle(QStringLiteral("Tokinoe"));
        QPainter p(&svg);
        Draw(p);
        return p.end() ? 0 : 1;
#else
        std::fprintf(stderr, "make-tray-icon: built without the Qt SVG module\n");
        return 2;
#endif
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : Units;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "make-tray-icon: bad size %s\n", argv[2]);
        return 2;
    }
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.scale(size / double(Units), size / double(Units));
    Draw(p);
    p.end();
    return icon.save(output, "PNG") ? 0 : 1;
}
