// The composer's text and rings drawn by GDI under Wine, in the faces the
// schedule file names (mapped to the IPA fonts by the prefix).
#include "win32/common/GdiTextPainter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tokinoe;

namespace {

constexpr std::uint32_t Background = 0x00204060;  // 0x00BBGGRR
constexpr std::uint32_t Ink = 0x0033CC99;

TPicture Canvas(int width, int height, std::uint32_t colorRef = Background)
{
    TPicture canvas(width, height, TPixelFormat::Bgr24);
    canvas.Fill(colorRef);
    return canvas;
}

bool IsColor(const std::uint8_t* p, std::uint32_t colorRef)
{
    return p[0] == ((colorRef >> 16) & 0xFF) && p[1] == ((colorRef >> 8) & 0xFF) && p[2] == (colorRef & 0xFF);
}

struct TInk {
    long long Amount = 0;  // summed distance from the background, over all channels
    int Exact = 0;         // pixels exactly the ink's colour
    int Partial = 0;       // changed pixels of neither colour: the antialiased edge
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // the changed pixels' box
};

TInk InkOn(const TPicture& canvas, std::uint32_t ink = Ink)
{
    TInk result;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const std::uint8_t* p = canvas.Row(y) + 3 * x;
            if (IsColor(p, Background))
                continue;
            result.Amount += std::abs(p[0] - 0x20) + std::abs(p[1] - 0x40) + std::abs(p[2] - 0x60);
            (IsColor(p, ink) ? result.Exact : result.Partial)++;
            result.Left = std::min(result.Left, x);
            result.Right = std::max(result.Right, x);
            result.Top = std::min(result.Top, y);
            result.Bottom = std::max(result.Bottom, y);
        }
    return result;
}

const std::string Text = "時の絵 2026年";

}  // namespace

TEST(GdiTextPainter, MeasuresAtNinetySixDpiInTheMappedFaces)
{
    TGdiTextPainter painter;
    // 12 points are 16 pixels: a full-width character is one em wide.
    const TTextExtent kanji = painter.Measure({"ＭＳ ゴシック", 12, 0}, "日本語");
    EXPECT_EQ(kanji.Width, 48);
    EXPECT_GE(kanji.Height, 16);
    EXPECT_GT(kanji.Ascent, 8);
    EXPECT_LT(kanji.Ascent, kanji.Height);
    // Size 0 stands for 12 points.
    EXPECT_EQ(painter.Measure({"ＭＳ ゴシック", 0, 0}, "日本語").Width, 48);
    EXPECT_EQ(painter.Measure({"ＭＳ ゴシック", 36, 0}, "日本語").Width, 144);
    // The fixed-pitch faces give every Latin letter half an em; the P faces
    // are proportional. A face left unmapped would not tell them apart.
    for (const char* fixed : {"ＭＳ ゴシック", "ＭＳ 明朝", "MS Gothic", "MS Mincho"}) {
        SCOPED_TRACE(fixed);
        EXPECT_EQ(painter.Measure({fixed, 24, 0}, "iiii").Width, painter.Measure({fixed, 24, 0}, "WWWW").Width);
        EXPECT_EQ(painter.Measure({fixed, 24, 0}, "iiii").Width, 4 * 16);
    }
    for (const char* proportional : {"ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝", "MS PGothic", "MS PMincho"}) {
        SCOPED_TRACE(proportional);
        EXPECT_LT(painter.Measure({proportional, 24, 0}, "iiii").Width,
                  painter.Measure({proportional, 24, 0}, "WWWW").Width);
    }
    EXPECT_EQ(painter.Measure({"ＭＳ ゴシック", 12, 0}, "").Width, 0);
}

TEST(GdiTextPainter, DrawsAntialiasedInkInTheTextsBoxAndNowhereElse)
{
    TGdiTextPainter painter;
    const TFontSpec font{"ＭＳ ゴシック", 24, 0};
    const TTextExtent extent = painter.Measure(font, Text);
    TPicture canvas = Canvas(400, 100);
    const int x = 20, baseline = 60;
    painter.DrawText(canvas, font, x, baseline, Ink, Text);
    const TInk ink = InkOn(canvas);
    // The solid strokes are exactly the colour; the edges are blended.
    EXPECT_GT(ink.Exact, 200);
    EXPECT_GT(ink.Partial, 100);
    EXPECT_GE(ink.Left, x);
    EXPECT_LE(ink.Right, x + extent.Width);
    EXPECT_GE(ink.Top, baseline - extent.Ascent);
    EXPECT_LE(ink.Bottom, baseline + (extent.Height - extent.Ascent));
    // The text reaches across most of its advance.
    EXPECT_GT(ink.Right - ink.Left, extent.Width * 3 / 4);
}

TEST(GdiTextPainter, FacesAndStylesChangeTheInk)
{
    TGdiTextPainter painter;
    auto draw = [&](const TFontSpec& font) {
        TPicture canvas = Canvas(500, 120);
        painter.DrawText(canvas, font, 10, 80, Ink, Text);
        return canvas;
    };
    auto same = [](const TPicture& a, const TPicture& b) {
        for (int y = 0; y < a.Height(); ++y)
            if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Width()) * 3) != 0)
                return false;
        return true;
    };
    const TPicture regular = draw({"ＭＳ ゴシック", 36, 0});
    const TInk regularInk = InkOn(regular);
    EXPECT_GT(InkOn(draw({"ＭＳ ゴシック", 36, 1})).Amount, regularInk.Amount * 11 / 10) << "bold";
    EXPECT_FALSE(same(regular, draw({"ＭＳ 明朝", 36, 0}))) << "Mincho is another face";
    EXPECT_FALSE(same(regular, draw({"ＭＳ ゴシック", 36, 2}))) << "italic";

    // Underline and strike-out are lines across the whole text: a row below
    // the baseline and one above it that the regular text leaves mostly bare.
    const TTextExtent extent = painter.Measure({"ＭＳ ゴシック", 36, 0}, Text);
    auto fullRows = [&](const TPicture& canvas, int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y) {
            int inked = 0;
            for (int x = 10; x < 10 + extent.Width; ++x)
                inked += IsColor(canvas.Row(y) + 3 * x, Ink);
            rows += inked > extent.Width * 9 / 10;
        }
        return rows;
    };
    EXPECT_EQ(fullRows(regular, 0, 120), 0);
    EXPECT_GT(fullRows(draw({"ＭＳ ゴシック", 36, 4}), 80, 120), 0) << "underline";
    EXPECT_GT(fullRows(draw({"ＭＳ ゴシック", 36, 8}), 80 - extent.Ascent, 80), 0) << "strike-out";
}

TEST(GdiTextPainter, TextPastTheCanvasEdgesIsClippedNotShifted)
{
    TGdiTextPainter painter;
    const TFontSpec font{"ＭＳ Ｐゴシック", 28, 1};
    // The same text drawn whole on a larger canvas, 40 pixels further in.
    TPicture whole = Canvas(300, 120);
    painter.DrawText(whole, font, 40 - 25, 40 + 20, Ink, Text);
    TPicture clipped = Canvas(200, 60);
    painter.DrawText(clipped, font, -25, 20, Ink, Text);
    ASSERT_GT(InkOn(clipped).Exact, 0);
    for (int y = 0; y < clipped.Height(); ++y)
        ASSERT_EQ(std::memcmp(clipped.Row(y), whole.Row(y + 40) + 3 * 40, 3 * 200), 0) << "row " << y;
    // Wholly outside: nothing changes.
    TPicture outside = Canvas(50, 50);
    painter.DrawText(outside, font, 60, 20, Ink, Text);
    painter.DrawText(outside, font, 0, -100, Ink, Text);
    EXPECT_EQ(InkOn(outside).Amount, 0);
}

TEST(GdiTextPainter, RingIsAntialiasedAndExactOnThePen)
{
    TGdiTextPainter painter;
    TPicture canvas = Canvas(100, 100);
    // A circle of radius 30 about (50, 50), the pen 4 pixels wide.
    painter.DrawEllipse(canvas, 20, 20, 60, 60, 4, Ink);
    auto at = [&](int x, int y) { return canvas.Row(y) + 3 * x; };
    for (auto [x, y] : {std::pair(50, 20), std::pair(50, 79), std::pair(20, 50), std::pair(79, 50)})
        EXPECT_TRUE(IsColor(at(x, y), Ink)) << x << "," << y;
    for (auto [x, y] : {std::pair(50, 50), std::pair(50, 25), std::pair(50, 15), std::pair(5, 5)})
        EXPECT_TRUE(IsColor(at(x, y), Background)) << x << "," << y;
    const TInk ink = InkOn(canvas);
    EXPECT_GT(ink.Partial, 50);
    EXPECT_EQ(ink.Left, 18);
    EXPECT_EQ(ink.Right, 81);

    // Reaching past the canvas: the visible part is drawn.
    TPicture corner = Canvas(40, 40);
    painter.DrawEllipse(corner, -30, -30, 60, 60, 3, Ink);
    EXPECT_TRUE(IsColor(corner.Row(0) + 3 * 30, Ink));
    EXPECT_TRUE(IsColor(corner.Row(30) + 3 * 0, Ink));
    EXPECT_TRUE(IsColor(corner.Row(39) + 3 * 39, Background));
}

TEST(GdiTextPainter, RefusesACanvasWithAlpha)
{
    TGdiTextPainter painter;
    TPicture canvas(10, 10, TPixelFormat::Bgra32Premultiplied);
    EXPECT_THROW(painter.DrawText(canvas, {"ＭＳ ゴシック", 12, 0}, 0, 8, Ink, "あ"), std::invalid_argument);
    EXPECT_THROW(painter.DrawEllipse(canvas, 0, 0, 5, 5, 1, Ink), std::invalid_argument);
}
