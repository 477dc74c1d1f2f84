// The resampler's plan of a resampling and the per-pixel form that settles
// near-ties, shared by its kernels (ResampleScalar.cpp, ResampleAvx2.cpp)
// and its driver (Resample.cpp). Private to the picture library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

// The per-pixel form below must round exactly as the plain algorithm does, so
// no multiply-add may be fused behind our back.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe::resample_detail {

// The far end of a footprint stops just short of the next pixel's start.
constexpr double FarEdge = 0.500001;

struct TOverlap {
    double Width;
    double Centre;  // offset from the start of the cell
};

// Overlap of cell [i, i + 1] with the footprint [from, to].
inline TOverlap CellOverlap(int i, double from, double to)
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

inline int FloorToInt(double value)
{
    return static_cast<int>(std::floor(value));
}

// The integral over a footprint of the bilinear surface is separable: along
// one axis, cell i with overlap width w and centre u gives source index i the
// weight w * (1 - u) and index i + 1 the weight w * u (indices clamped).
struct TAxisWeights {
    int Taps = 0;             // weights stored per target index, zero-padded
    std::vector<int> First;   // first source index with a weight
    std::vector<int> Count;   // number of source indices with a weight
    std::vector<double> Weights;

    const double* Of(int t) const { return &Weights[static_cast<std::size_t>(t) * Taps]; }
};

inline TAxisWeights ComputeAxisWeights(int sourceSize, int targetSize)
{
    const double delta = static_cast<double>(sourceSize) / targetSize;
    const int last = sourceSize - 1;
    TAxisWeights axis;
    axis.First.resize(static_cast<std::size_t>(targetSize));
    axis.Count.resize(static_cast<std::size_t>(targetSize));
    for (int t = 0; t < targetSize; ++t) {
        const int lo = FloorToInt(t * delta - 0.5);
        const int hi = FloorToInt((t + 1) * delta - FarEdge);
        const int first = Clamp(lo, last);
        const int count = hi < lo ? 0 : Clamp(hi + 1, last) - first + 1;
        axis.First[static_cast<std::size_t>(t)] = first;
        axis.Count[static_cast<std::size_t>(t)] = count;
        axis.Taps = std::max(axis.Taps, count);
    }
    axis.Taps = std::max(axis.Taps, 1);
    if (static_cast<std::uint64_t>(targetSize) * static_cast<std::uint64_t>(axis.Taps) >
        axis.Weights.max_size())
        throw std::length_error("ResampleBitmap: weight table too large");
    axis.Weights.assign(static_cast<std::size_t>(targetSize) * axis.Taps, 0.0);

    for (int t = 0; t < targetSize; ++t) {
        const double from = t * delta - 0.5;
        const double to = (t + 1) * delta - FarEdge;
        const int first = axis.First[static_cast<std::size_t>(t)];
        double* weights = &axis.Weights[static_cast<std::size_t>(t) * axis.Taps];
        for (int i = FloorToInt(from); i <= FloorToInt(to); ++i) {
            const TOverlap overlap = CellOverlap(i, from, to);
            weights[Clamp(i, last) - first] += overlap.Width * (1 - overlap.Centre);
            weights[Clamp(i + 1, last) - first] += overlap.Width * overlap.Centre;
        }
    }
    return axis;
}

struct TPlan {
    // Start of every source row; in a stream only the rows in its window
    // point at live data, and only those are read.
    const std::uint8_t* const* SourceRows;
    int Width;
    int Height;
    std::uint8_t* Target;
    int TargetWidth;
    int TargetHeight;
    std::ptrdiff_t TargetStride;
    double Dx;
    double Dy;
    double Area;
    double Reciprocal;
    // A channel value whose distance to the nearest integer exceeds
    // 0.5 - TieMargin is recomputed in the per-pixel form (see LiteralPixel).
    double TieMargin;
    TAxisWeights Columns;
    TAxisWeights Rows;
    // The row weights in single precision, for a vertical pass in floats
    // (see VerticalAvx2); empty when that pass runs in doubles.
    std::vector<float> RowWeightsFloat;
    // Doubles per intermediate line: 3 * Width values, then zeros enough for
    // every column to run all Columns.Taps weights (its padding weights are
    // 0 too, so the sums are unchanged) and one more for a 4-lane load.
    std::size_t LineSize;

    const std::uint8_t* SourceRow(int r) const { return SourceRows[r]; }
    std::uint8_t* TargetRow(int y) const { return Target + y * TargetStride; }
};

inline std::uint8_t ToByte(double rounded)
{
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

// One target pixel in the per-pixel form: cell by cell, the bilinear surface
// at the centre of the overlap times the overlap's area, summed row by row,
// then divided by the area ratio. Its operations and their order are those of
// the plain algorithm, so its results are the plain algorithm's bit for bit.
//
// The separable passes compute the same sum in another order, and the
// multiplication by the reciprocal of the area differs from the division by
// at most an ulp. The two results therefore differ by far less than TieMargin
// (a bound of a few 1e-13 per summed term), and they can round apart only when
// the value lies within that distance of a half; exactly those values come
// here, which keeps the fast form equal to the plain one on every channel.
inline void LiteralPixel(const TPlan& p, int x, int y, std::uint8_t* out)
{
    const double a = x * p.Dx - 0.5;
    const double b = (x + 1) * p.Dx - FarEdge;
    const double c = y * p.Dy - 0.5;
    const double d = (y + 1) * p.Dy - FarEdge;
    double sum[3] = {0, 0, 0};
    for (int j = FloorToInt(c); j <= FloorToInt(d); ++j) {
        const TOverlap vertical = CellOverlap(j, c, d);
        const double h = vertical.Width;
        const double v = vertical.Centre;
        const std::uint8_t* row0 = p.SourceRow(Clamp(j, p.Height - 1));
        const std::uint8_t* row1 = p.SourceRow(Clamp(j + 1, p.Height - 1));
        for (int i = FloorToInt(a); i <= FloorToInt(b); ++i) {
            const TOverlap horizontal = CellOverlap(i, a, b);
            const double w = horizontal.Width;
            const double u = horizontal.Centre;
            const int i0 = Clamp(i, p.Width - 1) * 3;
            const int i1 = Clamp(i + 1, p.Width - 1) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const double p00 = row0[i0 + ch];
                const double p10 = row0[i1 + ch];
                const double p01 = row1[i0 + ch];
                const double p11 = row1[i1 + ch];
                const double f =
                    p00 + (p10 - p00) * u + (p01 - p00) * v + (p11 + p00 - p10 - p01) * u * v;
                sum[ch] += w * h * f;
            }
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = ToByte(std::nearbyint(sum[ch] / p.Area));
}

// False when the value is too near a half for the separable sum to decide.
inline bool RoundChannel(double value, double tieMargin, std::uint8_t& out)
{
    const double rounded = std::nearbyint(value);
    if (std::fabs(value - rounded) > 0.5 - tieMargin)
        return false;
    out = ToByte(rounded);
    return true;
}

// Computes target row y through the intermediate line, in its kernel.
void RowScalar(const TPlan& p, int y, double* line);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOKINOE_RESAMPLE_AVX2 1
void RowAvx2(const TPlan& p, int y, double* line);
#endif

}  // namespace tokinoe::resample_detail
