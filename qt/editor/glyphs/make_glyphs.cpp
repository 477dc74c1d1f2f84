// Draws the editor's button glyphs (qt/editor/Glyphs.cpp) into the one
// bitmap the Windows editor carries as a resource, so that both editors
// show the same drawings and the cross build, having no Qt, need not draw
// them: make-glyphs OUTPUT.bmp
//
// The bitmap is one row of 16 x 16 cells: every glyph in TGlyph's order,
// then every glyph again greyed (as a disabled button shows it). Its pixels
// are 32-bit BGRA with straight (not premultiplied) alpha, rows bottom
// first, behind a BITMAPV4HEADER whose bit fields name the alpha byte, so
// that picture viewers show the transparency too.
#include "qt/editor/Glyphs.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

using tokinoe::editor::MakeGlyph;
using tokinoe::editor::TGlyph;

namespace {

constexpr int Cell = 16;
constexpr int GlyphCount = static_cast<int>(TGlyph::DayForward) + 1;

void PutLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The glyph's picture for `mode`, or a null image when the Qt editor no
// longer draws it at the cell's size (the Windows editor's cells would then
// be wrong).
QImage GlyphImage(const QIcon& icon, QIcon::Mode mode)
{
    const QList<QSize> sizes = icon.availableSizes(mode);
    if (sizes.size() != 1 || sizes.front() != QSize(Cell, Cell))
        return {};
    return icon.pixmap(QSize(Cell, Cell), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-glyphs OUTPUT.bmp\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int width = Cell * GlyphCount * 2;
    QImage strip(width, Cell, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    for (int g = 0; g < GlyphCount; ++g) {
        const QIcon icon = MakeGlyph(static_cast<TGlyph>(g));
        for (int disabled = 0; disabled < 2; ++disabled) {
            const QImage image = GlyphImage(icon, disabled ? QIcon::Disabled : QIcon::Normal);
            if (image.isNull() || image.size() != QSize(Cell, Cell)) {
                std::fprintf(stderr, "make-glyphs: glyph %d is not drawn at %d x %d\n", g, Cell, Cell);
                return 1;
            }
            const int x0 = Cell * (g + disabled * GlyphCount);
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x)
                    strip.setPixel(x0 + x, y, image.pixel(x, y));
        }
    }

    const quint32 headerSize = 108;  // BITMAPV4HEADER
    const quint32 offset = 14 + headerSize;
    const quint32 imageSize = static_cast<quint32>(width * Cell * 4);
    QByteArray file;
    file.append("BM");
    PutLe(file, offset + imageSize, 4);
    PutLe(file, 0, 4);  // reserved
    PutLe(file, offset, 4);
    PutLe(file, headerSize, 4);
    PutLe(file, static_cast<quint32>(width), 4);
    PutLe(file, Cell, 4);  // positive: rows bottom first
    PutLe(file, 1, 2);     // planes
    PutLe(file, 32, 2);    // bits per pixel
    PutLe(file, 3, 4);     // BI_BITFIELDS
    PutLe(file, imageSize, 4);
    PutLe(file, 2835, 4);  // 72 dpi
    PutLe(file, 2835, 4);
    PutLe(file, 0, 4);  // no palette
    PutLe(file, 0, 4);
    PutLe(file, 0x00ff0000, 4);  // red
    PutLe(file, 0x0000ff00, 4);  // green
    PutLe(file, 0x000000ff, 4);  // blue
    PutLe(file, 0xff000000, 4);  // alpha
    PutLe(file, 0x73524742, 4);  // LCS_sRGB
    PutLe(file, 0, 36 + 12);     // end points, gammas: unused with sRGB
    for (int y = Cell - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            PutLe(file, strip.pixel(x, y), 4);  // B, G, R, A

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.flush()) {
        std::fprintf(stderr, "make-glyphs: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
