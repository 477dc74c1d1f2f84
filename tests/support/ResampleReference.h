// The smooth resampler written out in its plain per-pixel form: for every
// target pixel, every source cell under its footprint, the bilinear surface
// of the cell taken at the centre of the overlap. Slow and obviously faithful;
// the fast resampler must agree with it on every channel value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe::test {

namespace reference_detail {

struct Overlap {
    double Width;
    double Centre;  // offset from the cell's start
};

inline Overlap CellOverlap(int i, double from, double to)
{
    const bool startsInside = i > from;
    const bool endsInside = i + 1 < to;
    if (startsInside && endsInside)
        return {1, 0.5};
    if (!startsInside && endsInside)
        return {1 - (from - i), ((from - i) + 1) / 2};
    if (startsInside && !endsInside)
        return {to - i, (to - i) / 2};
    return {to - from, ((to - i) + (from - i)) / 2};
}

inline int Clamp(int i, int last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

}  // namespace reference_detail

// Packed result rows: targetWidth * 3 bytes each, blue, green, red.
inline std::vector<std::uint8_t> ResampleReference(const std::uint8_t* source, int width,
                                                   int height, std::ptrdiff_t stride,
                                                   int targetWidth, int targetHeight)
{
    using namespace reference_detail;
    if (width <= 0 || height <= 0)
        throw std::logic_error("Assertion failure (DataUnit)");
    const double dx = static_cast<double>(width) / targetWidth;
    const double dy = static_cast<double>(height) / targetHeight;
    const double area =
        static_cast<double>(static_cast<std::int64_t>(width) * height) / targetWidth / targetHeight;

    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[static_cast<std::size_t>(r)] = source + r * stride;
    std::vector<std::uint8_t> result(static_cast<std::size_t>(targetWidth) * 3 * targetHeight);

    for (int y = 0; y < targetHeight; ++y) {
        for (int x = 0; x < targetWidth; ++x) {
            const double a = x * dx - 0.5;
            const double b = (x + 1) * dx - 0.500001;
            const double c = y * dy - 0.5;
            const double d = (y + 1) * dy - 0.500001;
            double sum[3] = {0, 0, 0};
            for (int j = static_cast<int>(std::floor(c)); j <= static_cast<int>(std::floor(d)); ++j) {
                const Overlap vertical = CellOverlap(j, c, d);
                const double h = vertical.Width;
                const double v = vertical.Centre;
                const std::uint8_t* row0 = rows[Clamp(j, height - 1)];
                const std::uint8_t* row1 = rows[Clamp(j + 1, height - 1)];
                for (int i = static_cast<int>(std::floor(a)); i <= static_cast<int>(std::floor(b));
                     ++i) {
                    const Overlap horizontal = CellOverlap(i, a, b);
                    const double w = horizontal.Width;
                    const double u = horizontal.Centre;
                    const int i0 = Clamp(i, width - 1) * 3;
                    const int i1 = Clamp(i + 1, width - 1) * 3;
                    for (int ch = 0; ch < 3; ++ch) {
                        const double p00 = row0[i0 + ch];
                        const double p10 = row0[i1 + ch];
                        const double p01 = row1[i0 + ch];
                        const double p11 = row1[i1 + ch];
                        const double f = p00 + (p10 - p00) * u + (p01 - p00) * v +
                                         (p11 + p00 - p10 - p01) * u * v;
                        sum[ch] += w * h * f;
                    }
                }
            }
            std::uint8_t* out = &result[(static_cast<std::size_t>(y) * targetWidth + x) * 3];
            for (int ch = 0; ch < 3; ++ch) {
                const double value = std::nearbyint(sum[ch] / area);
                out[ch] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
    }
    return result;
}

// Index and value of the first disagreement, or an empty string.
inline std::string FirstDifference(const std::vector<std::uint8_t>& expected,
                            const std::vector<std::uint8_t>& actual, int targetWidth)
{
    if (expected.size() != actual.size())
        return "sizes differ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            const std::size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % targetWidth) + ", " +
                   std::to_string(pixel / targetWidth) + ") channel " + std::to_string(i % 3) +
                   ": expected " + std::to_string(expected[i]) + ", got " +
                   std::to_string(actual[i]);
        }
    }
    return "";
}

}  // namespace tokinoe::test
