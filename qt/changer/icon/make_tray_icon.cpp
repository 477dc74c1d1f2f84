// Draws Tokinoe's icon: a small framed picture of a hill under the sky with
// a clock face in its corner, for "a picture that follows the time". The
// tray shows it, and the desktop's menus show it from the icon theme at
// every size it asks for, so it is drawn on a 64-unit canvas scaled to the
// size wanted, or written as SVG when the Qt SVG module is there. The
// Windows programs carry the same drawing as an icon file (.ico) of the
// sizes Windows asks for, which the cross build, having no Qt, takes from
// the source tree.
#include <QBuffer>
#include <QFile>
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
#include <vector>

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

QImage DrawAt(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.scale(size / double(Units), size / double(Units));
    Draw(p);
    p.end();
    return icon;
}

void PutLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon file: each size as a 32-bit bitmap with its alpha (and the
// all-clear mask that older readers want), the largest as PNG, which
// Windows reads from Vista on and which keeps the file small.
bool WriteIco(const QString& output)
{
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    std::vector<QByteArray> images;
    for (int size : sizes) {
        const QImage icon = DrawAt(size).convertToFormat(QImage::Format_ARGB32);
        QByteArray image;
        if (size >= 256) {
            QBuffer buffer(&image);
            buffer.open(QIODevice::WriteOnly);
            if (!icon.save(&buffer, "PNG"))
                return false;
        } else {
            PutLe(image, 40, 4);            // header size
            PutLe(image, size, 4);          // width
            PutLe(image, 2 * size, 4);      // height of colours and mask
            PutLe(image, 1, 2);             // planes
            PutLe(image, 32, 2);            // bits per pixel
            PutLe(image, 0, 4);             // no compression
            const int maskStride = ((size + 31) / 32) * 4;
            PutLe(image, static_cast<quint32>(size * size * 4 + maskStride * size), 4);
            PutLe(image, 0, 4 * 4);         // resolution, palette
            for (int y = size - 1; y >= 0; --y)
                for (int x = 0; x < size; ++x)
                    PutLe(image, icon.pixel(x, y), 4);  // B, G, R, A
            image.append(QByteArray(maskStride * size, '\0'));
        }
        images.push_back(image);
    }
    QByteArray file;
    PutLe(file, 0, 2);
    PutLe(file, 1, 2);  // icon
    PutLe(file, static_cast<quint32>(images.size()), 2);
    quint32 offset = static_cast<quint32>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        PutLe(file, size >= 256 ? 0 : static_cast<quint32>(size), 1);  // 0 means 256
        PutLe(file, size >= 256 ? 0 : static_cast<quint32>(size), 1);
        PutLe(file, 0, 2);   // no palette, reserved
        PutLe(file, 1, 2);   // planes
        PutLe(file, 32, 2);  // bits per pixel
        PutLe(file, static_cast<quint32>(images[i].size()), 4);
        PutLe(file, offset, 4);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images)
        file.append(image);
    QFile out(output);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size() && out.flush();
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
        std::fprintf(stderr, "usage: make-tray-icon OUTPUT.png [SIZE] | OUTPUT.svg | OUTPUT.ico\n");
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
    if (EndsWith(argv[1], ".ico"))
        return WriteIco(output) ? 0 : 1;
    const int size = argc == 3 ? std::atoi(argv[2]) : Units;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "make-tray-icon: bad size %s\n", argv[2]);
        return 2;
    }
    return DrawAt(size).save(output, "PNG") ? 0 : 1;
}
