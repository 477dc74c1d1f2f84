#include "compose/KeyedOverlay.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace tokinoe {

namespace {

// A canvas row holds at most 32768 bytes: whole pixels in columns 0 to 10921.
constexpr int MaxRowBytes = 32768;
constexpr int LastCanvasColumn = MaxRowBytes / 3 - 1;

// Last overlay index copied along one axis, or negative when none is.
long long LastCopied(int overlaySize, int position, int canvasSize)
{
    if (static_cast<long long>(overlaySize) + position > canvasSize)
        return static_cast<long long>(canvasSize) - position - 1;
    return overlaySize - 1;
}

[[noreturn]] void ThrowRange(const char* name, long long value, long long high)
{
    throw std::out_of_range(std::string("範囲チェックエラー: ") + name + " = " +
                            std::to_string(value) + "（0～" + std::to_string(high) + "）");
}

// Walks the overlay pixels that land on the canvas, cut at its edges, and
// hands each pixel that is not of the key to `put` with the canvas pixel it
// covers. The bottom-left pixel is the key; it is `PixelBytes` wide.
template <int PixelBytes, typename TPut>
void ForEachUnkeyedPixel(std::uint8_t* dest, int destWidth, int destHeight, std::ptrdiff_t destStride,
                         int x, int y, const std::uint8_t* overlay, int overlayWidth, int overlayHeight,
                         std::ptrdiff_t overlayStride, TPut put)
{
    // No bottom-left pixel, no key and nothing to copy.
    if (overlayWidth <= 0 || overlayHeight <= 0)
        return;
    if (x < 0)
        ThrowRange("X", x, destWidth);
    if (y < 0)
        ThrowRange("Y", y, destHeight);

    const long long lastColumn = LastCopied(overlayWidth, x, destWidth);
    const long long lastRow = LastCopied(overlayHeight, y, destHeight);
    if (lastColumn < 0 || lastRow < 0)
        return;

    std::uint8_t key[PixelBytes];
    std::memcpy(key, overlay + (overlayHeight - 1) * overlayStride, PixelBytes);

    // After clipping, y + lastRow < destHeight and x + lastColumn < destWidth.
    for (long long r = 0; r <= lastRow; ++r) {
        const std::uint8_t* from = overlay + r * overlayStride;
        std::uint8_t* to = dest + (y + r) * destStride;
        for (long long c = 0; c <= lastColumn; ++c, from += PixelBytes) {
            if (std::memcmp(from, key, PixelBytes) == 0)
                continue;
            const long long column = x + c;
            if (column > LastCanvasColumn)
                ThrowRange("Column", column, LastCanvasColumn);
            put(to + 3 * column, from);
        }
    }
}

}  // namespace

void DrawKeyedOverlayRows(std::uint8_t* dest, int destWidth, int destHeight,
                          std::ptrdiff_t destStride, int x, int y, const std::uint8_t* overlay,
                          int overlayWidth, int overlayHeight, std::ptrdiff_t overlayStride)
{
    ForEachUnkeyedPixel<3>(dest, destWidth, destHeight, destStride, x, y, overlay, overlayWidth,
                           overlayHeight, overlayStride,
                           [](std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 3); });
}

void DrawKeyedOverlayRowsPremultiplied(std::uint8_t* dest, int destWidth, int destHeight,
                                       std::ptrdiff_t destStride, int x, int y,
                                       const std::uint8_t* overlay, int overlayWidth,
                                       int overlayHeight, std::ptrdiff_t overlayStride)
{
    ForEachUnkeyedPixel<4>(dest, destWidth, destHeight, destStride, x, y, overlay, overlayWidth,
                           overlayHeight, overlayStride, [](std::uint8_t* to, const std::uint8_t* from) {
                               // Premultiplied source over the canvas, rounded.
                               const unsigned keep = 255u - from[3];
                               for (int i = 0; i < 3; ++i)
                                   to[i] = std::uint8_t(from[i] + (to[i] * keep + 127) / 255);
                           });
}

void DrawKeyedOverlay(TPicture& dest, int x, int y, const TPicture& overlay)
{
    if (overlay.IsNull() || dest.IsNull())
        return;
    if (dest.Format() != TPixelFormat::Bgr24)
        throw std::invalid_argument("DrawKeyedOverlay: the canvas must be 24-bit");
    // A picture with transparency is blended over the canvas where it is not
    // of the key, as every other way of drawing a picture blends it.
    (overlay.HasAlpha() ? DrawKeyedOverlayRowsPremultiplied : DrawKeyedOverlayRows)(
        dest.Bits(), dest.Width(), dest.Height(), dest.Stride(), x, y, overlay.Bits(), overlay.Width(),
        overlay.Height(), overlay.Stride());
}

}  // namespace tokinoe
