// The smooth resampling worked out from its definition, on its own: the
// source is the surface that joins the centres of its pixels bilinearly
// (flat beyond the outer centres), and a target pixel is the integral of that
// surface over the pixel's footprint divided by the area ratio. The surface
// is a sum of tent functions, one per source pixel, so the integral is the
// source weighted by each tent's integral over the footprint along x times
// its integral along y, and a tent's integral has a closed form. Slow and
// plain; it shares no code with the resampler it checks.
//
// The resampler evaluates the same integral cell by cell in another order of
// operations, so the two sums differ by rounding errors of a few 1e-13. A
// value that close to a half cannot be settled by a second formula: there
// the resampler may round either way (golden values in test_resample_bitmap
// pin such cases), everywhere else it must give exactly this value.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tokinoe::test {

namespace reference_detail {

// Antiderivative of the tent 1 - |u| (zero outside -1..1), zero at -1.
inline double TentIntegral(double u)
{
    if (u <= -1)
        return 0;
    if (u <= 0)
        return (u + 1) * (u + 1) / 2;
    if (u <= 1)
        return 1 - (1 - u) * (1 - u) / 2;
    return 1;
}

// Antiderivative, along one axis of `size` pixels, of the weight that the
// surface gives pixel `i` at coordinate t: its tent, held at 1 beyond the
// first and the last pixel's centres, where the surface is flat.
inline double WeightIntegral(int i, int size, double t)
{
    const bool first = i == 0;
    const bool last = i == size - 1;
    if (first && last)
        return t;
    if (first && t < 0)
        return t + 0.5;
    if (last && t > i)
        return 0.5 + (t - i);
    return TentIntegral(t - i);
}

// The weights along one axis for the footprint [from, to]: pixel i's tent
// reaches from i - 1 to i + 1, so only the pixels from First on can have one.
struct TAxis {
    int First = 0;
    std::vector<double> Weights;
};

inline TAxis AxisWeights(int size, double from, double to)
{
    TAxis axis;
    axis.First = std::max(0, std::min(size - 1, static_cast<int>(std::ceil(from)) - 1));
    const int last = std::min(size - 1, std::max(0, static_cast<int>(std::floor(to)) + 1));
    for (int i = axis.First; i <= last; ++i)
        axis.Weights.push_back(WeightIntegral(i, size, to) - WeightIntegral(i, size, from));
    return axis;
}

}  // namespace reference_detail

// Packed rows of targetWidth * 3 channel values (blue, green, red), and for
// each the mark of a value within NearHalf of a half.
struct TReferencePixels {
    static constexpr double NearHalf = 1e-12;
    std::vector<std::uint8_t> Values;
    std::vector<bool> Undecided;
};

inline TReferencePixels ResampleReference(const std::uint8_t* source, int width, int height,
                                          std::ptrdiff_t stride, int targetWidth, int targetHeight)
{
    using namespace reference_detail;
    if (width <= 0 || height <= 0)
        throw std::logic_error("Assertion failure (DataUnit)");
    const double dx = static_cast<double>(width) / targetWidth;
    const double dy = static_cast<double>(height) / targetHeight;
    // The divisor is the area ratio, not the footprint's own area: the
    // footprint stops 0.000001 short of the next pixel.
    const double area = static_cast<double>(width) * height / targetWidth / targetHeight;

    std::vector<TAxis> columns;
    for (int x = 0; x < targetWidth; ++x)
        columns.push_back(AxisWeights(width, x * dx - 0.5, (x + 1) * dx - 0.500001));

    TReferencePixels result;
    const std::size_t count = static_cast<std::size_t>(targetWidth) * 3 * targetHeight;
    result.Values.resize(count);
    result.Undecided.resize(count);
    for (int y = 0; y < targetHeight; ++y) {
        const TAxis rows = AxisWeights(height, y * dy - 0.5, (y + 1) * dy - 0.500001);
        for (int x = 0; x < targetWidth; ++x) {
            const TAxis& cols = columns[static_cast<std::size_t>(x)];
            double sum[3] = {0, 0, 0};
            for (std::size_t j = 0; j < rows.Weights.size(); ++j) {
                const std::uint8_t* row = source + (rows.First + static_cast<int>(j)) * stride;
                for (std::size_t i = 0; i < cols.Weights.size(); ++i) {
                    const double w = rows.Weights[j] * cols.Weights[i];
                    const std::uint8_t* pixel = row + 3 * (cols.First + static_cast<int>(i));
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += w * pixel[ch];
                }
            }
            const std::size_t at = (static_cast<std::size_t>(y) * targetWidth + x) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const double value = sum[ch] / area;
                const double rounded = std::nearbyint(value);
                result.Values[at + ch] =
                    static_cast<std::uint8_t>(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
                result.Undecided[at + ch] =
                    std::fabs(std::fabs(value - std::floor(value)) - 0.5) < TReferencePixels::NearHalf;
            }
        }
    }
    return result;
}

// Where `actual` (packed as the reference) departs from the reference, or
// an empty string. An undecided value may be either of its neighbours.
inline std::string FirstDifference(const TReferencePixels& expected,
                                   const std::vector<std::uint8_t>& actual, int targetWidth)
{
    if (expected.Values.size() != actual.size())
        return "sizes differ";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const int want = expected.Values[i];
        const int got = actual[i];
        if (got == want || (expected.Undecided[i] && std::abs(got - want) == 1))
            continue;
        const std::size_t pixel = i / 3;
        return "pixel (" + std::to_string(pixel % targetWidth) + ", " +
               std::to_string(pixel / targetWidth) + ") channel " + std::to_string(i % 3) +
               ": expected " + std::to_string(want) + ", got " + std::to_string(got);
    }
    return "";
}

}  // namespace tokinoe::test
