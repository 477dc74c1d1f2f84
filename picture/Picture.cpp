/*
 * Creates, copies and fills pictures held as rows of blue, green, red and, in one format, alpha
 * bytes, and converts their colours between straight and premultiplied. The constructor fixes the
 * stride and buffer that the other methods rely on. Both conversions of a whole picture go through
 * row functions, which also work on a single row.
 */
#include "picture/Picture.h"

#include "picture/PictureFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace tokinoe {

TPicture::TPicture(int width, int height, TPixelFormat format)
    : Width_(width), Height_(height), Format_(format)
{
    if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide ||
        static_cast<long long>(width) * height > MaxPicturePixels)
        throw std::invalid_argument("画像の大きさが不正です: " + std::to_string(width) + "x" +
                                    std::to_string(height));
    Stride_ = PictureStride(width, BytesPerPixel());
    // The new bytes are not zeroed, so pixels must be written before they are read.
    Bytes_.reset(new std::uint8_t[static_cast<std::size_t>(Stride_) * height]);
}

TPicture TPicture::Clone() const
{
    if (IsNull())
        return {};
    TPicture copy(Width_, Height_, Format_);
    std::memcpy(copy.Bits(), Bits(), static_cast<std::size_t>(Stride_) * Height_);
    return copy;
}

void TPicture::Fill(std::uint32_t colorRef)
{
    // Red is in the low byte: 0x00FF8000 gives blue 255, green 128, red 0.
    const std::uint8_t b = static_cast<std::uint8_t>(colorRef >> 16);
    const std::uint8_t g = static_cast<std::uint8_t>(colorRef >> 8);
    const std::uint8_t r = static_cast<std::uint8_t>(colorRef);
    const int bpp = BytesPerPixel();
    for (int y = 0; y < Height_; ++y) {
        std::uint8_t* row = Row(y);
        if (y > 0) {
            std::memcpy(row, Row(0), static_cast<std::size_t>(Width_) * bpp);
            continue;
        }
        for (int x = 0; x < Width_; ++x) {
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (bpp == 4)
                p[3] = 255;
        }
    }
}

void StraightBgrRow(const std::uint8_t* premultiplied, std::uint8_t* bgr, int width)
{
    const std::uint8_t* s = premultiplied;
    std::uint8_t* d = bgr;
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
        const unsigned a = s[3];
        if (a == 255) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else if (a == 0) {
            d[0] = d[1] = d[2] = 0;
        } else {
            // 255 / a in 16.16 fixed point, one division for three channels. With a = 128, a
            // stored 64 becomes 128. Even 255 times the largest inverse, plus the rounding half,
            // fits 32 bits; the clamp catches colours greater than their alpha.
            const unsigned inverse = 0x00FF00FFu / a;
            for (int i = 0; i < 3; ++i)
                d[i] = static_cast<std::uint8_t>(std::min(255u, (s[i] * inverse + 0x8000u) >> 16));
        }
    }
}

TPicture StraightBgr(const TPicture& from)
{
    // StraightBgrRow reads four bytes a pixel and would run past the pixels of a three-byte row.
    if (!from.HasAlpha())
        throw std::invalid_argument("StraightBgr: the picture has no alpha");
    TPicture to(from.Width(), from.Height(), TPixelFormat::Bgr24);
    for (int y = 0; y < from.Height(); ++y)
        StraightBgrRow(from.Row(y), to.Row(y), from.Width());
    return to;
}

void PremultiplyRow(std::uint8_t* bgra, int width)
{
    std::uint8_t* p = bgra;
    for (int x = 0; x < width; ++x, p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        p[0] = MultiplyByAlpha(p[0], a);
        p[1] = MultiplyByAlpha(p[1], a);
        p[2] = MultiplyByAlpha(p[2], a);
    }
}

// Call it once on straight colours: a second pass would multiply them by alpha again and darken
// translucent pixels.
void TPicture::Premultiply()
{
    if (!HasAlpha())
        return;
    for (int y = 0; y < Height_; ++y)
        PremultiplyRow(Row(y), Width_);
}

}  // namespace tokinoe
