// The composer's text and ring drawing through QPainter, straight on the
// canvas's own rows.
#pragma once

#include "compose/TextPainter.h"

#include <QFont>
#include <QImage>

namespace tokinoe {

// Needs a QGuiApplication (fonts) with PrepareFontEnvironment done before it.
class TQtTextPainter final : public TTextPainter {
public:
    TTextExtent Measure(const TFontSpec& font, std::string_view text) override;
    void DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline, std::uint32_t colorRef,
                  std::string_view text) override;
    void DrawEllipse(TPicture& canvas, double x, double y, double width, double height, double penWidth,
                     std::uint32_t colorRef) override;

private:
    // The canvas's rows as a QImage, kept from one call to the next while
    // the rows are the same (Qt keeps its paint engine with the image, and
    // a calendar draws hundreds of texts); no painter stays open between
    // calls.
    QImage& RowsOf(TPicture& canvas);
    const QFont& FontOf(const TFontSpec& font);

    QImage Rows_;
    TFontSpec FontSpec_;
    QFont Font_;
    bool HasFont_ = false;
};

}  // namespace tokinoe
