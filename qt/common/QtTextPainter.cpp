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
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QImage& TQtTextPainter::RowsOf(TPicture& canvas)
{
    if (Rows_.isNull() || Rows_.constBits() != canvas.Bits() || Rows_.width() != canvas.Width() ||
        Rows_.height() != canvas.Height() || Rows_.bytesPerLine() != canvas.Stride() ||
        Rows_.format() != QImage::Format_BGR888 || canvas.HasAlpha())
        Rows_ = ImageOnRows(canvas);
    return Rows_;
}

const QFont& TQtTextPainter::FontOf(const TFontSpec& font)
{
    if (!HasFont_ || font.Family != FontSpec_.Family || font.Points != FontSpec_.Points ||
        font.Style != FontSpec_.Style) {
        FontSpec_ = font;
        Font_ = MakeFont(font);
        HasFont_ = true;
    }
    return Font_;
}

TTextExtent TQtTextPainter::Measure(const TFontSpec& font, std::string_view text)
{
    const QFontMetrics fm(FontOf(font));
    return {fm.horizontalAdvance(TextOf(text)), fm.height(), fm.ascent()};
}

void TQtTextPainter::DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline,
                              std::uint32_t colorRef, std::string_view text)
{
    QPainter p(&RowsOf(canvas));
    p.setFont(FontOf(font));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(ColorFromRef(colorRef));
    p.drawText(QPoint(x, baseline), TextOf(text));
}

void TQtTextPainter::DrawEllipse(TPicture& canvas, double x, double y, double width, double height,
                                 double penWidth, std::uint32_t colorRef)
{
    QPainter p(&RowsOf(canvas));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ColorFromRef(colorRef), penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x, y, width, height));
}

}  // namespace tokinoe
