/*
 * Text is measured and drawn with the same MakeFont font, so measured extents fit what is drawn;
 * each drawing call wraps the canvas's rows anew and keeps no state.
 */
#include "qt/common/QtTextPainter.h"

#include "qt/common/ColorRef.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"

#include <QFontMetrics>
#include <QPainter>

namespace tokinoe {

namespace {

QString TextOf(std::string_view text)
{
    // The length goes along because a string_view need not end in a null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TTextExtent TQtTextPainter::Measure(const TFontSpec& font, std::string_view text)
{
    const QFontMetrics fm(MakeFont(font));
    return {fm.horizontalAdvance(TextOf(text)), fm.height(), fm.ascent()};
}

void TQtTextPainter::DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline,
                              std::uint32_t colorRef, std::string_view text)
{
    // Declared before the painter, so that the painter is destroyed first, while its image still
    // exists.
    QImage rows = ImageOnRows(canvas);
    QPainter p(&rows);
    p.setFont(MakeFont(font));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(ColorFromRef(colorRef));
    p.drawText(QPoint(x, baseline), TextOf(text));
}

void TQtTextPainter::DrawEllipse(TPicture& canvas, double x, double y, double width, double height,
                                 double penWidth, std::uint32_t colorRef)
{
    QImage rows = ImageOnRows(canvas);
    QPainter p(&rows);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ColorFromRef(colorRef), penWidth));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the outline: a width of 4 reaches 2 pixels beyond the rectangle.
    p.drawEllipse(QRectF(x, y, width, height));
}

}  // namespace tokinoe
