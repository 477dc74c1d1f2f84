#include "win32/editor/Glyphs.h"

#include "picture/Resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

// The glyphs come from the program's resource GLYPHS of type RCDATA (10):
// the file glyphs.bmp beside this source, which make-glyphs draws from the
// Qt editor's glyphs. Every program that draws glyphs names it in its .rc:
//
//     GLYPHS RCDATA "<this folder>/glyphs.bmp"
//
// The bitmap is one row of 16 x 16 cells, each glyph in TWinGlyph's order,
// then each glyph again greyed; 32-bit BGRA with straight alpha, rows
// bottom first (a BITMAPV4HEADER with bit fields, as make-glyphs writes it).

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tokinoe::editor {

namespace {

constexpr int Cell = 16;
constexpr int GlyphCount = static_cast<int>(TWinGlyph::DayForward) + 1;

std::uint32_t ReadLe(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The strip as a 32-bit DIB section with premultiplied colours, as
// AlphaBlend wants them; null when the resource is missing or not of the
// form above (no glyph is then drawn).
HBITMAP LoadStrip()
{
    const auto module = reinterpret_cast<HMODULE>(&__ImageBase);
    HRSRC found = FindResourceW(module, L"GLYPHS", MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* file = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!file || size < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        return nullptr;
    const std::uint32_t offset = ReadLe(file + 10, 4);
    const std::uint8_t* info = file + 14;
    const auto width = static_cast<std::int32_t>(ReadLe(info + 4, 4));
    const auto height = static_cast<std::int32_t>(ReadLe(info + 8, 4));
    const std::uint32_t bits = ReadLe(info + 14, 2);
    const std::uint32_t compression = ReadLe(info + 16, 4);
    const std::uint32_t headerSize = ReadLe(info, 4);
    const int rows = height < 0 ? -height : height;
    // Bit fields only in the byte order of BI_RGB, alpha in the fourth byte.
    const bool bgra = compression == BI_RGB ||
                      (compression == BI_BITFIELDS && headerSize >= 108 && size >= 14 + 108 &&
                       ReadLe(info + 40, 4) == 0x00ff0000 && ReadLe(info + 44, 4) == 0x0000ff00 &&
                       ReadLe(info + 48, 4) == 0x000000ff && ReadLe(info + 52, 4) == 0xff000000);
    if (!bgra || width != Cell * GlyphCount * 2 || rows != Cell || bits != 32 || offset > size ||
        size - offset < static_cast<std::uint32_t>(width * rows * 4))
        return nullptr;

    BITMAPINFO bitmapInfo{};
    bitmapInfo.bmiHeader.biSize = sizeof bitmapInfo.bmiHeader;
    bitmapInfo.bmiHeader.biWidth = width;
    bitmapInfo.bmiHeader.biHeight = -rows;  // top first
    bitmapInfo.bmiHeader.biPlanes = 1;
    bitmapInfo.bmiHeader.biBitCount = 32;
    bitmapInfo.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bitmapInfo, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!strip || !pixels)
        return nullptr;
    auto* out = static_cast<std::uint8_t*>(pixels);
    for (int y = 0; y < rows; ++y) {
        const int fileRow = height < 0 ? y : rows - 1 - y;
        const std::uint8_t* in = file + offset + static_cast<std::size_t>(fileRow) * width * 4;
        std::uint8_t* row = out + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const unsigned a = in[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = static_cast<std::uint8_t>((in[4 * x + c] * a + 127) / 255);
            row[4 * x + 3] = static_cast<std::uint8_t>(a);
        }
    }
    GdiFlush();
    return strip;
}

HBITMAP Strip()
{
    // Made once and kept for the program's lifetime.
    static const HBITMAP strip = LoadStrip();
    return strip;
}

// A 32-bit top-down DIB section of width x height and its pixels.
HBITMAP MakeDib(int width, int height, std::uint8_t*& pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<std::uint8_t*>(bits);
    return dib && bits ? dib : nullptr;
}

// The strip with cells of `side` pixels, premultiplied as the strip is.
// A whole multiple repeats each pixel, so the drawing's edges stay sharp;
// any other side is resampled cell by cell (no cell bleeds into the next),
// the premultiplied colours and the alpha alike, which keeps them
// premultiplied.
HBITMAP ScaleStrip(HBITMAP strip, int side)
{
    BITMAP source{};
    if (!GetObjectW(strip, sizeof source, &source) || !source.bmBits)
        return nullptr;
    const int cells = source.bmWidth / Cell;
    const int width = cells * side;
    std::uint8_t* out = nullptr;
    const HBITMAP scaled = MakeDib(width, side, out);
    if (!scaled)
        return nullptr;
    GdiFlush();
    const auto* in = static_cast<const std::uint8_t*>(source.bmBits);
    const std::ptrdiff_t inStride = source.bmWidthBytes, outStride = std::ptrdiff_t{width} * 4;
    if (side % Cell == 0) {
        const int k = side / Cell;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(out + y * outStride + 4 * x, in + (y / k) * inStride + 4 * (x / k), 4);
        return scaled;
    }
    // Colour and alpha as two 24-bit pictures, which the resampler takes.
    const int sourceWidth = cells * Cell;
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(sourceWidth) * Cell * 3);
    std::vector<std::uint8_t> alpha(colour.size());
    for (int y = 0; y < Cell; ++y)
        for (int x = 0; x < sourceWidth; ++x) {
            const std::uint8_t* p = in + y * inStride + 4 * x;
            const std::size_t at = (static_cast<std::size_t>(y) * sourceWidth + x) * 3;
            std::memcpy(&colour[at], p, 3);
            alpha[at] = alpha[at + 1] = alpha[at + 2] = p[3];
        }
    std::vector<std::uint8_t> colourOut(static_cast<std::size_t>(width) * side * 3), alphaOut(colourOut.size());
    for (int c = 0; c < cells; ++c) {
        const std::size_t from = static_cast<std::size_t>(c) * Cell * 3, to = static_cast<std::size_t>(c) * side * 3;
        ResampleRows(&colour[from], Cell, Cell, sourceWidth * 3, &colourOut[to], side, side, width * 3);
        ResampleRows(&alpha[from], Cell, Cell, sourceWidth * 3, &alphaOut[to], side, side, width * 3);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            std::uint8_t* p = out + y * outStride + 4 * x;
            const std::uint8_t a = alphaOut[at];
            for (int i = 0; i < 3; ++i)
                p[i] = std::min(colourOut[at + i], a);
            p[3] = a;
        }
    return scaled;
}

// The strip at `side`, made on first use and kept.
HBITMAP StripAt(int side)
{
    if (side == Cell)
        return Strip();
    static std::map<int, HBITMAP> made;
    const auto found = made.find(side);
    if (found != made.end())
        return found->second;
    const HBITMAP strip = Strip() ? ScaleStrip(Strip(), side) : nullptr;
    made.emplace(side, strip);
    return strip;
}

}  // namespace

int GlyphSide(int dpi)
{
    return MulDiv(Cell, dpi, 96);
}

void DrawGlyph(HDC dc, TWinGlyph glyph, const RECT& box, bool enabled, int dpi)
{
    const int side = GlyphSide(dpi);
    const HBITMAP strip = side > 0 ? StripAt(side) : nullptr;
    const int index = static_cast<int>(glyph);
    if (!strip || index < 0 || index >= GlyphCount)
        return;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    const HGDIOBJ old = SelectObject(source, strip);
    const int x = box.left + (box.right - box.left - side) / 2;
    const int y = box.top + (box.bottom - box.top - side) / 2;
    const int cell = index + (enabled ? 0 : GlyphCount);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, side, side, source, cell * side, 0, side, side, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace tokinoe::editor
