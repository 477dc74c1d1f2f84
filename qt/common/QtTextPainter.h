// The composer's text and ring drawing through QPainter, straight on the
// canvas's own rows.
#pragma once

#include "compose/TextPainter.h"

namespace tokinoe {

// Needs a QGuiApplication (fonts) with PrepareFontEnvironment done before it.
class TQtTextPainter final : public TTextPainter {
public:
    TTextExtent Measure(const TFontSpec& font, std::string_view text) override;
    void DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline, std::uint32_t colorRef,
                  std::string_view text) override;
    void DrawEllipse(TPicture& canvas, double x, double y, double width, double height, double penWidth,
                     std::uint32_t colorRef) override;
};

}  // namespace tokinoe
