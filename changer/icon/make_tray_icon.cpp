// Draws the tray icon: a small framed picture of a hill under the sky with
// a clock face in its corner, for "a picture that follows the time".
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-tray-icon OUTPUT.png\n");
        return 2;
    }
    constexpr int Size = 64;
    QImage icon(Size, Size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF frame(3, 7, 58, 50);
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0.0, QColor(0x2b, 0x6c, 0xc4));
    sky.setColorAt(1.0, QColor(0xf4, 0xa2, 0x59));
    p.fillPath(clip, sky);

    p.setClipPath(clip);
    QPainterPath hill;
    hill.moveTo(frame.left(), 46);
    hill.cubicTo(18, 30, 34, 34, 44, 42);
    hill.cubicTo(52, 38, 58, 40, frame.right(), 44);
    hill.lineTo(frame.bottomRight());
    hill.lineTo(frame.bottomLeft());
    hill.closeSubpath();
    p.fillPath(hill, QColor(0x3c, 0x8d, 0x4f));
    p.setClipping(false);
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2.5));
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
    p.end();

    return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
