// A text painter with no font renderer, the same on every system: each
// character is a solid box, so the composition's text draws land on known
// pixels. Half an em wide for ASCII, a whole em for every other character;
// the em is the font's pixel size (EmPixels); lines are an em and a quarter
// high with the baseline an em down. A box keeps one pixel clear on each
// side of its cell, so a text drawn again one pixel off shows a ring.
// Ellipses are drawn as hard-edged rings of the pen's width.
#pragma once

#include "compose/FontSize.h"
#include "compose/TextPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tokinoe::test {

class TBlockTextPainter final : public TTextPainter {
public:
    // The advance of each character of UTF-8 `text`.
    static std::vector<int> Advances(const TFontSpec& font, std::string_view text)
    {
        const int em = EmPixels(font.Points);
        std::vector<int> advances;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if ((byte & 0xC0) == 0x80)
                continue;  // a continuation byte of the character before
            advances.push_back(byte < 0x80 ? em / 2 : em);
        }
        return advances;
    }

    TTextExtent Measure(const TFontSpec& font, std::string_view text) override
    {
        const int em = EmPixels(font.Points);
        int width = 0;
        for (int advance : Advances(font, text))
            width += advance;
        return {width, em + em / 4, em};
    }

    void DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline,
                  std::uint32_t colorRef, std::string_view text) override
    {
        const int em = EmPixels(font.Points);
        int left = x;
        std::size_t at = 0;
        for (int advance : Advances(font, text)) {
            const bool space = text[at] == ' ';
            at = NextCharacter(text, at);
            if (!space)
                FillBox(canvas, left + 1, baseline - em + 1, left + advance - 1, baseline - 1, colorRef);
            left += advance;
        }
    }

    void DrawEllipse(TPicture& canvas, double x, double y, double width, double height,
                     double penWidth, std::uint32_t colorRef) override
    {
        const double rx = width / 2, ry = height / 2, cx = x + rx, cy = y + ry;
        if (rx <= 0 || ry <= 0)
            return;
        const int top = std::max(0, static_cast<int>(std::floor(y - penWidth)));
        const int bottom = std::min(canvas.Height() - 1, static_cast<int>(std::ceil(y + height + penWidth)));
        const int left = std::max(0, static_cast<int>(std::floor(x - penWidth)));
        const int right = std::min(canvas.Width() - 1, static_cast<int>(std::ceil(x + width + penWidth)));
        for (int py = top; py <= bottom; ++py)
            for (int px = left; px <= right; ++px) {
                const double u = (px + 0.5 - cx) / rx, v = (py + 0.5 - cy) / ry;
                // Distance to the outline, near enough for a ring.
                if (std::fabs(std::sqrt(u * u + v * v) - 1) * std::min(rx, ry) <= penWidth / 2)
                    Put(canvas, px, py, colorRef);
            }
    }

private:
    static std::size_t NextCharacter(std::string_view text, std::size_t at)
    {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        return at;
    }

    static void Put(TPicture& canvas, int x, int y, std::uint32_t colorRef)
    {
        std::uint8_t* p = canvas.Row(y) + x * canvas.BytesPerPixel();
        p[0] = static_cast<std::uint8_t>(colorRef >> 16);
        p[1] = static_cast<std::uint8_t>(colorRef >> 8);
        p[2] = static_cast<std::uint8_t>(colorRef);
    }

    // The box from (x0, y0) to (x1, y1), both inclusive, clipped.
    static void FillBox(TPicture& canvas, int x0, int y0, int x1, int y1, std::uint32_t colorRef)
    {
        for (int y = std::max(0, y0); y <= std::min(canvas.Height() - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(canvas.Width() - 1, x1); ++x)
                Put(canvas, x, y, colorRef);
    }
};

}  // namespace tokinoe::test
