/*
 * Draws and measures text through GDI, and draws rings by its own sampling, straight on 24-bit
 * pictures. Measuring and text drawing share a memory device context and a cache of fonts: each
 * call selects its font first, so neither depends on what an earlier call left selected. Text
 * drawing copies the affected box of the canvas into a temporary bitmap, lets GDI write over it
 * and copies it back. Ring drawing touches no GDI state and blends each pixel by its coverage.
 */
#include "win32/common/GdiTextPainter.h"

#include "compose/FontSize.h"
#include "platform/windows/Text.h"

#include <windows.h>
// <windows.h> names DrawTextA or DrawTextW so; ours is the painter's.
#undef DrawText

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace tokinoe {

namespace {

struct TFontKey {
    std::wstring Face;
    int Pixels;
    std::uint8_t Style;
    bool operator<(const TFontKey& o) const
    {
        return std::tie(Face, Pixels, Style) < std::tie(o.Face, o.Pixels, o.Style);
    }
};

// Both drawing methods address pixels as three bytes each, so any other format would be misread;
// they call this before they touch a row.
void CheckCanvas(const TPicture& canvas)
{
    if (canvas.IsNull() || canvas.Format() != TPixelFormat::Bgr24)
        throw std::invalid_argument("TGdiTextPainter: the canvas must be a 24-bit picture");
}

// Blends `colorRef` over a Bgr24 pixel by `coverage` (0 to 1).
void Blend(std::uint8_t* pixel, std::uint32_t colorRef, double coverage)
{
    // A COLORREF keeps red in its low byte while a Bgr24 pixel starts with blue, so the order is
    // turned round here: 0x0000FF, pure red, becomes {0, 0, 255}.
    const double target[3] = {double((colorRef >> 16) & 0xFF), double((colorRef >> 8) & 0xFF),
                              double(colorRef & 0xFF)};
    // Moves each channel part of the way to its target: 100 towards 200 at coverage 0.25 gives
    // 125. With coverage within 0 to 1 the result stays within a byte.
    for (int c = 0; c < 3; ++c)
        pixel[c] = std::uint8_t(std::lround(pixel[c] + (target[c] - pixel[c]) * coverage));
}

}  // namespace

struct TGdiTextPainter::TImpl {
    HDC Dc = nullptr;
    // The font the context was created with, null until the first Select.
    HGDIOBJ FirstFont = nullptr;
    std::map<TFontKey, HFONT> Fonts;

    ~TImpl()
    {
        // Dc is null when the constructor threw. Otherwise the context goes first, with its own
        // font put back, because GDI does not properly delete a font that is still selected.
        if (Dc) {
            SelectObject(Dc, FirstFont);
            DeleteDC(Dc);
        }
        for (auto& [key, font] : Fonts)
            DeleteObject(font);
    }

    // Selects the font into the memory device context.
    void Select(const TFontSpec& wanted)
    {
        TFontKey key{platform::WideFromUtf8(wanted.Family), EmPixels(wanted.Points), wanted.Style};
        auto it = Fonts.find(key);
        if (it == Fonts.end()) {
            LOGFONTW lf{};
            // Negative: the em's height, not the cell's, as the point size means.
            lf.lfHeight = -key.Pixels;
            // Style is a set of bits: 5, for example, is bold (1) and underlined (4).
            lf.lfWeight = (wanted.Style & 1) ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = (wanted.Style & 2) ? TRUE : FALSE;
            lf.lfUnderline = (wanted.Style & 4) ? TRUE : FALSE;
            lf.lfStrikeOut = (wanted.Style & 8) ? TRUE : FALSE;
            lf.lfCharSet = DEFAULT_CHARSET;
            lf.lfOutPrecision = OUT_TT_PRECIS;
            lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
            lf.lfQuality = ANTIALIASED_QUALITY;
            lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
            // LOGFONT holds 31 characters and the terminator; longer names
            // are not faces GDI could find anyway.
            const std::size_t n = std::min<std::size_t>(key.Face.size(), LF_FACESIZE - 1);
            // The record was zeroed above, so a name cut to 31 characters still ends in a
            // terminator.
            std::memcpy(lf.lfFaceName, key.Face.data(), n * sizeof(wchar_t));
            HFONT font = CreateFontIndirectW(&lf);
            if (!font)
                throw std::runtime_error("CreateFontIndirectW failed for " + wanted.Family);
            // Stored only once the font exists, so a failed creation leaves no null handle to be
            // found later.
            it = Fonts.emplace(std::move(key), font).first;
        }
        const HGDIOBJ previous = SelectObject(Dc, it->second);
        if (!FirstFont)
            FirstFont = previous;
    }
};

TGdiTextPainter::TGdiTextPainter() : Impl_(std::make_unique<TImpl>())
{
    Impl_->Dc = CreateCompatibleDC(nullptr);
    if (!Impl_->Dc)
        throw std::runtime_error("CreateCompatibleDC failed");
}

// Defaulted here, where TImpl is complete; unique_ptr needs that to delete it.
TGdiTextPainter::~TGdiTextPainter() = default;

TTextExtent TGdiTextPainter::Measure(const TFontSpec& font, std::string_view text)
{
    TImpl& s = *Impl_;
    s.Select(font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(s.Dc, &metrics);
    const std::wstring wide = platform::WideFromUtf8(std::string(text));
    SIZE size{};
    if (!wide.empty())
        GetTextExtentPoint32W(s.Dc, wide.data(), int(wide.size()), &size);
    // Empty text has width 0 but still the font's height and ascent.
    return {int(size.cx), int(metrics.tmHeight), int(metrics.tmAscent)};
}

void TGdiTextPainter::DrawText(TPicture& canvas, const TFontSpec& font, int x, int baseline,
                               std::uint32_t colorRef, std::string_view text)
{
    CheckCanvas(canvas);
    TImpl& s = *Impl_;
    const std::wstring wide = platform::WideFromUtf8(std::string(text));
    if (wide.empty())
        return;
    s.Select(font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(s.Dc, &metrics);
    SIZE size{};
    GetTextExtentPoint32W(s.Dc, wide.data(), int(wide.size()), &size);

    // The text's box with room for what reaches past the advance (an italic's
    // overhang, the antialiased edge, an emboldened face's widening), cut to
    // the canvas: only those rows go through GDI's bitmap and back.
    const long long margin = metrics.tmHeight / 2 + metrics.tmOverhang + 2;
    // With x 100, a text width of 40, a margin of 12 and a canvas 110 wide, the box runs from 88
    // to 110, and the text starts 12 pixels into it.
    const long long left = std::max<long long>(0, x - margin);
    const long long right = std::min<long long>(canvas.Width(), x + (long long)size.cx + margin);
    const long long top = std::max<long long>(0, (long long)baseline - metrics.tmAscent - margin);
    const long long bottom = std::min<long long>(canvas.Height(), (long long)baseline + metrics.tmDescent + margin);
    // Text wholly off the canvas ends here, before a bitmap of zero or negative size could be
    // asked for.
    if (left >= right || top >= bottom)
        return;
    const int width = int(right - left), height = int(bottom - top);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as the canvas
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(s.Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        throw std::runtime_error("CreateDIBSection failed");
    // A 24-bit DIB's rows are padded to four bytes, as the canvas's are.
    const std::ptrdiff_t stride = PictureStride(width, 3);
    auto* dib = static_cast<std::uint8_t*>(bits);
    const std::size_t rowBytes = std::size_t(width) * 3;
    // The canvas's pixels go in first because GDI blends the antialiased edges with what the
    // bitmap already holds.
    for (int y = 0; y < height; ++y)
        std::memcpy(dib + stride * y, canvas.Row(int(top) + y) + left * 3, rowBytes);

    const HGDIOBJ previous = SelectObject(s.Dc, bitmap);
    SetBkMode(s.Dc, TRANSPARENT);
    // The top byte of a COLORREF selects palette meanings, so it is cleared to leave plain RGB.
    SetTextColor(s.Dc, COLORREF(colorRef & 0xFFFFFF));
    SetTextAlign(s.Dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    TextOutW(s.Dc, int(x - left), int(baseline - top), wide.data(), int(wide.size()));
    // GDI may batch its drawing; the flush makes it finish before the bits are read directly.
    GdiFlush();
    SelectObject(s.Dc, previous);

    for (int y = 0; y < height; ++y)
        std::memcpy(canvas.Row(int(top) + y) + left * 3, dib + stride * y, rowBytes);
    DeleteObject(bitmap);
}

void TGdiTextPainter::DrawEllipse(TPicture& canvas, double x, double y, double width, double height,
                                  double penWidth, std::uint32_t colorRef)
{
    CheckCanvas(canvas);
    // Written as negations so that a NaN is turned away too.
    if (!(width > 0) || !(height > 0) || !(penWidth > 0))
        return;
    const double cx = x + width / 2, cy = y + height / 2;
    const double half = penWidth / 2;
    const double outerA = width / 2 + half, outerB = height / 2 + half;
    // A pen wider than the ellipse makes these negative: width 4 with pen 6 gives 5 outside and -1
    // inside. `inside` then answers false for the hole, and the shape is filled.
    const double innerA = width / 2 - half, innerB = height / 2 - half;
    const int x0 = std::max(0, int(std::floor(cx - outerA)));
    const int x1 = std::min(canvas.Width(), int(std::ceil(cx + outerA)));
    const int y0 = std::max(0, int(std::floor(cy - outerB)));
    const int y1 = std::min(canvas.Height(), int(std::ceil(cy + outerB)));
    constexpr int Samples = 8;
    auto inside = [](double dx, double dy, double a, double b) {
        return a > 0 && b > 0 && (dx * dx) / (a * a) + (dy * dy) / (b * b) <= 1.0;
    };
    for (int py = y0; py < y1; ++py) {
        std::uint8_t* row = canvas.Row(py);
        for (int px = x0; px < x1; ++px) {
            int covered = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                // Samples sit at the centres of an 8 x 8 grid, from 1/16 to 15/16 of the pixel.
                const double dy = py + (sy + 0.5) / Samples - cy;
                for (int sx = 0; sx < Samples; ++sx) {
                    const double dx = px + (sx + 0.5) / Samples - cx;
                    if (inside(dx, dy, outerA, outerB) && !inside(dx, dy, innerA, innerB))
                        ++covered;
                }
            }
            // 16 samples of 64 give a coverage of 0.25; a pixel with none keeps its bytes.
            if (covered)
                Blend(row + 3 * px, colorRef, double(covered) / (Samples * Samples));
        }
    }
}

}  // namespace tokinoe
