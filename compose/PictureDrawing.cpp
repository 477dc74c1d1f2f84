#include "compose/PictureDrawing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tokinoe {

namespace {

struct TClip {
    int X0, Y0, X1, Y1;
    bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

TClip ClipOf(const TPicture& canvas, int x, int y, int width, int height)
{
    return {std::max(0, x), std::max(0, y), std::min(canvas.Width(), x + width),
            std::min(canvas.Height(), y + height)};
}

void RequireBgr(const TPicture& picture, const char* what)
{
    if (picture.Format() != TPixelFormat::Bgr24)
        throw std::invalid_argument(std::string(what) + ": a 24-bit picture is needed");
}

}  // namespace

void DrawNatural(TPicture& canvas, const TPicture& picture, int x, int y)
{
    RequireBgr(canvas, "DrawNatural");
    const TClip c = ClipOf(canvas, x, y, picture.Width(), picture.Height());
    if (picture.IsNull() || c.Empty())
        return;
    if (!picture.HasAlpha()) {
        const std::size_t bytes = static_cast<std::size_t>(c.X1 - c.X0) * 3;
        for (int row = c.Y0; row < c.Y1; ++row)
            std::memcpy(canvas.Row(row) + c.X0 * 3, picture.Row(row - y) + (c.X0 - x) * 3, bytes);
        return;
    }
    for (int row = c.Y0; row < c.Y1; ++row) {
        const std::uint8_t* s = picture.Row(row - y) + (c.X0 - x) * 4;
        std::uint8_t* d = canvas.Row(row) + c.X0 * 3;
        for (int col = c.X0; col < c.X1; ++col, s += 4, d += 3) {
            const unsigned alpha = s[3];
            if (alpha == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            } else if (alpha != 0) {
                const unsigned keep = 255 - alpha;
                for (int i = 0; i < 3; ++i)
                    d[i] = static_cast<std::uint8_t>(s[i] + MultiplyByAlpha(d[i], keep));
            }
        }
    }
}

// Row by row: the first band of rows is the picture's row repeated by
// doubling, every later row a copy of the row one picture height above it. A
// tiny picture costs no more than a large one.
void DrawTiled(TPicture& canvas, const TPicture& picture)
{
    RequireBgr(canvas, "DrawTiled");
    RequireBgr(picture, "DrawTiled");
    if (picture.IsNull())
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(canvas.Width()) * 3;
    const std::size_t tileBytes = std::min(static_cast<std::size_t>(picture.Width()) * 3, rowBytes);
    const int h = picture.Height();
    for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* row = canvas.Row(y);
        if (y >= h) {
            std::memcpy(row, canvas.Row(y - h), rowBytes);
            continue;
        }
        std::memcpy(row, picture.Row(y), tileBytes);
        // Filled stays a whole number of tiles, and the copy never overlaps.
        for (std::size_t filled = tileBytes; filled < rowBytes;) {
            const std::size_t n = std::min(filled, rowBytes - filled);
            std::memcpy(row + filled, row, n);
            filled += n;
        }
    }
}

void DrawStretched(TPicture& canvas, const TPicture& picture, int x, int y, int width, int height)
{
    RequireBgr(canvas, "DrawStretched");
    RequireBgr(picture, "DrawStretched");
    if (width <= 0 || height <= 0 || picture.IsNull())
        return;
    const TClip c = ClipOf(canvas, x, y, width, height);
    if (c.Empty())
        return;
    // Canvas pixel centres are mapped back through the inverse of the scale
    // preceded by a shift of 1/65536 (so that a centre falling exactly on a
    // pixel edge rounds down), in double precision, and then stepped in
    // 16.16 fixed point; every step of the computation matters to the result.
    constexpr double FixedOne = 65536.0;
    constexpr double Shift = 1.0 / 65536;
    constexpr int Chunk = 2048;
    const double scaleX = static_cast<double>(width) / picture.Width();
    const double scaleY = static_cast<double>(height) / picture.Height();
    const double stepX = 1.0 / scaleX;
    const double stepY = 1.0 / scaleY;
    const double offsetX = -(Shift * scaleX) * stepX;
    const double offsetY = -(Shift * scaleY) * stepY;
    const int fixedStepX = static_cast<int>(stepX * FixedOne);
    const int lastX = picture.Width() - 1;
    const int lastY = picture.Height() - 1;
    for (int row = c.Y0; row < c.Y1; ++row) {
        const double cy = (row - y) + 0.5;
        const int py = std::clamp(static_cast<int>((stepY * cy + 0.0 + offsetY) * FixedOne) >> 16, 0, lastY);
        const std::uint8_t* source = picture.Row(py);
        std::uint8_t* d = canvas.Row(row) + c.X0 * 3;
        for (int start = c.X0; start < c.X1; start += Chunk) {
            const int end = std::min(c.X1, start + Chunk);
            int fx = static_cast<int>((0.0 + stepX * ((start - x) + 0.5) + offsetX) * FixedOne);
            for (int col = start; col < end; ++col, d += 3, fx += fixedStepX) {
                const std::uint8_t* s = source + std::clamp(fx >> 16, 0, lastX) * 3;
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            }
        }
    }
}

TPicture OnBackground(const TPicture& picture, std::uint32_t colorRef)
{
    TPicture flat(picture.Width(), picture.Height(), TPixelFormat::Bgr24);
    flat.Fill(colorRef);
    DrawNatural(flat, picture, 0, 0);
    return flat;
}

}  // namespace tokinoe
