// The composer's text and ring drawing on Windows: GDI text in the faces the
// schedule file names, antialiased, laid on our own 24-bit canvas.
#pragma once

#include "compose/TextPainter.h"

#include <memory>

namespace tokinoe {

// Sizes are taken at 96 dpi (EmPixels of compose/FontSize.h), whatever the
// display's scaling. The family is given to GDI as stored; a face that is
// not installed is replaced as the system replaces it (under Wine, by the
// prefix's font replacements). Fonts are kept for the painter's lifetime.
// One thread at a time.
class TGdiTextPainter final : public TTextPainter {
public:
    // Throws std::runtime_error when GDI gives no device context.
    TGdiTextPainter();
    ~TGdiTextPainter() override;
    TGdiTextPainter(const TGdiTextPainter&) = delete;
    TGdiTextPainter& operator=(const TGdiTextPainter&) = delete;

    TTextExtent Measure(const TFontSpec& font, std::string_view text) override;
    // Throws std::invalid_argument for a canvas that is not 24-bit.
    void DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline, std::uint32_t colorRef,
                  std::string_view text) override;
    // Our own antialiased ring (GDI's own pens are not antialiased): each
    // pixel is covered by the share of its 8 x 8 sample points that lie
    // between the ellipses half a pen inside and outside the given one.
    void DrawEllipse(TPicture& canvas, double x, double y, double width, double height, double penWidth,
                     std::uint32_t colorRef) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe
