// Small pictures for tests, made and read without any GUI toolkit: colours
// as red, green, blue (and alpha), pixels read and written by position on our
// own TPicture.
#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <cstring>
#include <ostream>

namespace tokinoe::test {

struct TColor {
    int R = 0, G = 0, B = 0, A = 255;
    bool operator==(const TColor&) const = default;
    // 0x00BBGGRR, as the schedule stores colours.
    std::uint32_t Ref() const
    {
        return std::uint32_t(R) | std::uint32_t(G) << 8 | std::uint32_t(B) << 16;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TColor& c)
{
    out << "rgb(" << c.R << ", " << c.G << ", " << c.B;
    if (c.A != 255)
        out << ", alpha " << c.A;
    return out << ")";
}

// The pixel as stored (a premultiplied picture's colours as they are).
inline TColor PixelAt(const TPicture& picture, int x, int y)
{
    const std::uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
    return {p[2], p[1], p[0], picture.HasAlpha() ? p[3] : 255};
}

// Stores `c` as given; a premultiplied picture wants premultiplied colours.
inline void SetPixel(TPicture& picture, int x, int y, TColor c)
{
    std::uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
    p[0] = std::uint8_t(c.B);
    p[1] = std::uint8_t(c.G);
    p[2] = std::uint8_t(c.R);
    if (picture.HasAlpha())
        p[3] = std::uint8_t(c.A);
}

inline TPicture Solid(int w, int h, TColor c, TPixelFormat format = TPixelFormat::Bgr24)
{
    TPicture picture(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(picture, x, y, c);
    return picture;
}

// Same size, format and pixels; the bytes past each row's pixels do not count.
inline bool SamePixels(const TPicture& a, const TPicture& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format())
        return false;
    const std::size_t rowBytes = std::size_t(a.Width()) * std::size_t(a.BytesPerPixel());
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0)
            return false;
    return true;
}

// A copy of the rectangle (x, y, w, h), which lies inside the picture.
inline TPicture Crop(const TPicture& picture, int x, int y, int w, int h)
{
    TPicture part(w, h, picture.Format());
    for (int r = 0; r < h; ++r)
        std::memcpy(part.Row(r), picture.Row(y + r) + x * picture.BytesPerPixel(),
                    std::size_t(w) * std::size_t(picture.BytesPerPixel()));
    return part;
}

}  // namespace tokinoe::test
