#include "picture/Resample.h"
#include "picture/ResampleDetail.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOKINOE_RESAMPLE_AVX2 1
#include <immintrin.h>
#endif

// The per-pixel form below must round exactly as the plain algorithm does, so
// no multiply-add may be fused behind our back.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe {

namespace {

// The far end of a footprint stops just short of the next pixel's start.
constexpr double FarEdge = 0.500001;

struct TOverlap {
    double Width;
    double Centre;  // offset from the start of the cell
};

// Overlap of cell [i, i + 1] with the footprint [from, to].
TOverlap CellOverlap(int i, double from, double to)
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

int Clamp(int i, int last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

int FloorToInt(double value)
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

TAxisWeights ComputeAxisWeights(int sourceSize, int targetSize)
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

std::uint8_t ToByte(double rounded)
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
void LiteralPixel(const TPlan& p, int x, int y, std::uint8_t* out)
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
bool RoundChannel(double value, double tieMargin, std::uint8_t& out)
{
    const double rounded = std::nearbyint(value);
    if (std::fabs(value - rounded) > 0.5 - tieMargin)
        return false;
    out = ToByte(rounded);
    return true;
}

// Weighted sum of the source rows under target row y, all 3 * Width values.
void VerticalScalar(const TPlan& p, int y, double* line)
{
    const int first = p.Rows.First[static_cast<std::size_t>(y)];
    const int count = p.Rows.Count[static_cast<std::size_t>(y)];
    const double* weights = p.Rows.Of(y);
    const std::size_t n = static_cast<std::size_t>(p.Width) * 3;
    std::fill(line, line + n, 0.0);
    for (int t = 0; t < count; ++t) {
        const std::uint8_t* row = p.SourceRow(first + t);
        const double w = weights[t];
        for (std::size_t k = 0; k < n; ++k)
            line[k] += w * row[k];
    }
}

void HorizontalScalar(const TPlan& p, const double* line, int y)
{
    // The same number of weights for every column keeps the loop predictable.
    const int taps = p.Columns.Taps;
    std::uint8_t* out = p.TargetRow(y);
    for (int x = 0; x < p.TargetWidth; ++x, out += 3) {
        const double* weights = p.Columns.Of(x);
        const double* pixel = line + 3 * static_cast<std::size_t>(p.Columns.First[static_cast<std::size_t>(x)]);
        double blue = 0, green = 0, red = 0;
        for (int t = 0; t < taps; ++t, pixel += 3) {
            blue += weights[t] * pixel[0];
            green += weights[t] * pixel[1];
            red += weights[t] * pixel[2];
        }
        if (!RoundChannel(blue * p.Reciprocal, p.TieMargin, out[0]) ||
            !RoundChannel(green * p.Reciprocal, p.TieMargin, out[1]) ||
            !RoundChannel(red * p.Reciprocal, p.TieMargin, out[2]))
            LiteralPixel(p, x, y, out);
    }
}

void RowScalar(const TPlan& p, int y, double* line)
{
    VerticalScalar(p, y, line);
    HorizontalScalar(p, line, y);
}

#ifdef TOKINOE_RESAMPLE_AVX2

#define TOKINOE_AVX2 __attribute__((target("avx2,fma")))

// Four bytes as four doubles, exactly: each byte goes into the mantissa of
// 2^52 and 2^52 is subtracted, which keeps the conversion off the shuffle port.
TOKINOE_AVX2 inline __m256d Load4(__m256i magicBits, __m256d magic, const std::uint8_t* at)
{
    const __m256i wide = _mm256_cvtepu8_epi64(_mm_loadu_si32(at));
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(wide, magicBits)), magic);
}

// Eight bytes as eight floats, exactly.
TOKINOE_AVX2 inline __m256 Load8(const std::uint8_t* at)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
}

// The vertical pass in single precision, eight values a lane: each of the
// `count` multiply-adds rounds once, and each weight once more on its way
// to a float, so a line value is off by at most (count + 1) * 2^-24 of
// 255 times the sum of the row weights; through the horizontal pass (in
// doubles) and the division by the area, which together scale the sum of
// the row weights times that of the column weights back to 1, that is
// (count + 1) * 2^-24 * 255 of a channel value. FloatTieMargin doubles it,
// and values that near a half are recomputed in the per-pixel form.
TOKINOE_AVX2 void VerticalFloatAvx2(const TPlan& p, int y, double* line)
{
    const int first = p.Rows.First[static_cast<std::size_t>(y)];
    const int count = p.Rows.Count[static_cast<std::size_t>(y)];
    const float* weights = &p.RowWeightsFloat[static_cast<std::size_t>(y) * p.Rows.Taps];
    const std::size_t n = static_cast<std::size_t>(p.Width) * 3;
    const std::uint8_t* const* rows = p.SourceRows + first;
    std::size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        __m256 acc0 = _mm256_setzero_ps();
        __m256 acc1 = _mm256_setzero_ps();
        __m256 acc2 = _mm256_setzero_ps();
        __m256 acc3 = _mm256_setzero_ps();
        for (int t = 0; t < count; ++t) {
            const std::uint8_t* src = rows[t] + k;
            const __m256 w = _mm256_broadcast_ss(weights + t);
            acc0 = _mm256_fmadd_ps(w, Load8(src), acc0);
            acc1 = _mm256_fmadd_ps(w, Load8(src + 8), acc1);
            acc2 = _mm256_fmadd_ps(w, Load8(src + 16), acc2);
            acc3 = _mm256_fmadd_ps(w, Load8(src + 24), acc3);
        }
        double* out = line + k;
        for (const __m256 acc : {acc0, acc1, acc2, acc3}) {
            _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_castps256_ps128(acc)));
            _mm256_storeu_pd(out + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(acc, 1)));
            out += 8;
        }
    }
    // The rest in doubles, which stays within the same bound.
    for (; k < n; ++k) {
        double sum = 0;
        for (int t = 0; t < count; ++t)
            sum += static_cast<double>(weights[t]) * rows[t][k];
        line[k] = sum;
    }
}

TOKINOE_AVX2 void VerticalAvx2(const TPlan& p, int y, double* line)
{
    const int first = p.Rows.First[static_cast<std::size_t>(y)];
    const int count = p.Rows.Count[static_cast<std::size_t>(y)];
    const double* weights = p.Rows.Of(y);
    const std::size_t n = static_cast<std::size_t>(p.Width) * 3;
    const std::uint8_t* const* rows = p.SourceRows + first;
    const __m256i magicBits = _mm256_set1_epi64x(0x4330000000000000);
    const __m256d magic = _mm256_castsi256_pd(magicBits);
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256d acc0 = _mm256_setzero_pd();
        __m256d acc1 = _mm256_setzero_pd();
        __m256d acc2 = _mm256_setzero_pd();
        __m256d acc3 = _mm256_setzero_pd();
        for (int t = 0; t < count; ++t) {
            const std::uint8_t* src = rows[t] + k;
            const __m256d w = _mm256_broadcast_sd(weights + t);
            acc0 = _mm256_fmadd_pd(w, Load4(magicBits, magic, src), acc0);
            acc1 = _mm256_fmadd_pd(w, Load4(magicBits, magic, src + 4), acc1);
            acc2 = _mm256_fmadd_pd(w, Load4(magicBits, magic, src + 8), acc2);
            acc3 = _mm256_fmadd_pd(w, Load4(magicBits, magic, src + 12), acc3);
        }
        _mm256_storeu_pd(line + k, acc0);
        _mm256_storeu_pd(line + k + 4, acc1);
        _mm256_storeu_pd(line + k + 8, acc2);
        _mm256_storeu_pd(line + k + 12, acc3);
    }
    for (; k < n; ++k) {
        double sum = 0;
        for (int t = 0; t < count; ++t)
            sum += weights[t] * rows[t][k];
        line[k] = sum;
    }
}

// The horizontal pass; Taps > 0 fixes the number of weights at compile time
// (the loop over them unrolled, the same multiply-adds in the same order),
// 0 takes it from the plan.
template <int Taps>
TOKINOE_AVX2 void HorizontalAvx2(const TPlan& p, const double* line, int y)
{
    const int taps = Taps > 0 ? Taps : p.Columns.Taps;
    const __m256d reciprocal = _mm256_set1_pd(p.Reciprocal);
    const __m256d limit = _mm256_set1_pd(0.5 - p.TieMargin);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    std::uint8_t* out = p.TargetRow(y);
    const double* weights = p.Columns.Weights.data();
    const int* firsts = p.Columns.First.data();
    for (int x = 0; x < p.TargetWidth; ++x, out += 3, weights += taps) {
        // Lanes blue, green, red and the next pixel's blue.
        const double* pixel = line + 3 * static_cast<std::size_t>(firsts[x]);
        __m256d acc = _mm256_setzero_pd();
        for (int t = 0; t < taps; ++t)
            acc = _mm256_fmadd_pd(_mm256_broadcast_sd(weights + t), _mm256_loadu_pd(pixel + 3 * t), acc);
        const __m256d value = _mm256_mul_pd(acc, reciprocal);
        const __m256d rounded = _mm256_round_pd(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d distance = _mm256_and_pd(_mm256_sub_pd(value, rounded), magnitude);
        if ((_mm256_movemask_pd(_mm256_cmp_pd(distance, limit, _CMP_GT_OQ)) & 7) != 0) [[unlikely]] {
            LiteralPixel(p, x, y, out);
            continue;
        }
        // Saturating packs clamp to 0..255.
        const __m128i ints = _mm256_cvtpd_epi32(rounded);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(ints, ints), ints);
        const std::uint32_t bgrx = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        // The fourth byte is the next pixel's first, rewritten right after.
        if (x + 1 < p.TargetWidth) [[likely]]
            std::memcpy(out, &bgrx, 4);
        else
            std::memcpy(out, &bgrx, 3);
    }
}

using THorizontalPass = void (*)(const TPlan&, const double*, int);

// Reductions by up to about six (the common ones, a photo to a screen) and
// enlargements have at most eight weights a column.
THorizontalPass HorizontalAvx2For(int taps)
{
    switch (taps) {
    case 1: return HorizontalAvx2<1>;
    case 2: return HorizontalAvx2<2>;
    case 3: return HorizontalAvx2<3>;
    case 4: return HorizontalAvx2<4>;
    case 5: return HorizontalAvx2<5>;
    case 6: return HorizontalAvx2<6>;
    case 7: return HorizontalAvx2<7>;
    case 8: return HorizontalAvx2<8>;
    default: return HorizontalAvx2<0>;
    }
}

TOKINOE_AVX2 void RowAvx2(const TPlan& p, int y, double* line)
{
    if (p.RowWeightsFloat.empty())
        VerticalAvx2(p, y, line);
    else
        VerticalFloatAvx2(p, y, line);
    HorizontalAvx2For(p.Columns.Taps)(p, line, y);
}

#undef TOKINOE_AVX2

#endif  // TOKINOE_RESAMPLE_AVX2

// Computes target row y through the intermediate line.
using TRowFunction = void (*)(const TPlan&, int, double*);

double Work(const TPlan& p)
{
    return static_cast<double>(p.TargetHeight) *
           (3.0 * p.Width * p.Rows.Taps + 4.0 * p.TargetWidth * p.Columns.Taps);
}

int AutomaticThreads(const TPlan& p)
{
    // Below a few million multiply-adds a thread costs more than it saves.
    if (Work(p) < 4e6)
        return 1;
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors, 1u, 4u));
}

void CheckSizes(int width, int height, int targetWidth, int targetHeight)
{
    if (width <= 0 || height <= 0)
        throw std::logic_error("Assertion failure (DataUnit)");
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("ResampleBitmap: target size must be at least 1 x 1");
}

TRowFunction RowFunctionOf(resample_detail::Kernel kernel)
{
    if (!resample_detail::KernelAvailable(kernel))
        throw std::invalid_argument("ResampleBitmap: kernel not available on this processor");
#ifdef TOKINOE_RESAMPLE_AVX2
    if (kernel == resample_detail::Kernel::Avx2)
        return RowAvx2;
#endif
    return RowScalar;
}

// Up to this many rows a target row, the AVX2 kernel's vertical pass runs
// in floats: its error bound (see VerticalFloatAvx2) then stays below 0.01
// of a channel value, and only values that near a half need the per-pixel
// form. Taller footprints (extreme reductions) keep doubles.
constexpr int MaxFloatRowTaps = 256;

double FloatTieMargin(int rowTaps)
{
    return 2 * 255.0 * (rowTaps + 1) * 0x1p-24;
}

// Everything but the source rows themselves.
TPlan MakePlan(resample_detail::Kernel kernel, int width, int height, std::uint8_t* target,
               int targetWidth, int targetHeight, std::ptrdiff_t targetStride)
{
    CheckSizes(width, height, targetWidth, targetHeight);
    TPlan p{};
    p.Width = width;
    p.Height = height;
    p.Target = target;
    p.TargetWidth = targetWidth;
    p.TargetHeight = targetHeight;
    p.TargetStride = targetStride;
    p.Dx = static_cast<double>(width) / targetWidth;
    p.Dy = static_cast<double>(height) / targetHeight;
    p.Area = static_cast<double>(static_cast<std::int64_t>(width) * height) / targetWidth /
             targetHeight;
    p.Reciprocal = 1 / p.Area;
    p.Columns = ComputeAxisWeights(width, targetWidth);
    p.Rows = ComputeAxisWeights(height, targetHeight);
    const double cells = static_cast<double>(p.Columns.Taps) * p.Rows.Taps;
    p.TieMargin = std::min(1e-12 * (cells + 16), 0.25);
    if (kernel == resample_detail::Kernel::Avx2 && p.Rows.Taps <= MaxFloatRowTaps) {
        p.RowWeightsFloat.assign(p.Rows.Weights.begin(), p.Rows.Weights.end());
        p.TieMargin += FloatTieMargin(p.Rows.Taps);
    }
    const std::uint64_t lineSize =
        (static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(p.Columns.Taps)) * 3 + 1;
    if (lineSize > std::vector<double>().max_size() / 4)
        throw std::length_error("ResampleBitmap: source too wide");
    p.LineSize = static_cast<std::size_t>(lineSize);
    return p;
}

// Source rows [First, End) that target row y reads, in the plain
// algorithm's per-pixel form as much as in the separable one.
int FirstRow(const TPlan& p, int y)
{
    return p.Rows.First[static_cast<std::size_t>(y)];
}
int EndRow(const TPlan& p, int y)
{
    return FirstRow(p, y) + p.Rows.Count[static_cast<std::size_t>(y)];
}

// Target rows [y0, y1) through one line; `finished` hears of the source
// rows this band has left behind, a few at a time. Rows that the band
// before reads too are left to it: footprints of neighbouring target rows
// overlap, and a band only knows when it is itself done with a row.
void RunBand(const TPlan& p, TRowFunction row, int y0, int y1, double* line,
             const TRowsFinished* finished)
{
    int kept = y0 < y1 ? FirstRow(p, y0) : 0;
    if (y0 > 0 && y0 < y1)
        kept = std::max(kept, EndRow(p, y0 - 1));
    for (int y = y0; y < y1; ++y) {
        row(p, y, line);
        if (finished && y + 1 < y1) {
            const int needed = FirstRow(p, y + 1);
            if (needed - kept >= 32) {
                // Below `needed` no later row of this band reads, and the
                // bands after this one start at `needed` or later.
                (*finished)(kept, needed);
                kept = needed;
            }
        }
    }
}

void RunBands(const TPlan& p, TRowFunction row, int threads,
              const TRowsFinished* finished)
{
    if (threads <= 0)
        threads = AutomaticThreads(p);
    threads = std::min(threads, p.TargetHeight);
    std::vector<double> lines;
    if (static_cast<std::uint64_t>(p.LineSize) * static_cast<std::uint64_t>(threads) > lines.max_size())
        throw std::length_error("ResampleBitmap: source too wide");
    // Zero-initialised: the padding after each line's values stays 0.
    lines.assign(p.LineSize * static_cast<std::size_t>(threads), 0.0);

    // Each thread writes its own band of target rows through its own line;
    // the source and the plan are only read.
    std::vector<std::jthread> workers;
    int begin = 0;
    for (int i = 0; i < threads; ++i) {
        const int end = static_cast<int>(static_cast<std::int64_t>(p.TargetHeight) * (i + 1) / threads);
        double* line = lines.data() + p.LineSize * static_cast<std::size_t>(i);
        if (i + 1 < threads) {
            try {
                workers.emplace_back(RunBand, std::cref(p), row, begin, end, line, finished);
            } catch (const std::system_error&) {
                RunBand(p, row, begin, end, line, finished);
            }
        } else {
            RunBand(p, row, begin, end, line, finished);
        }
        begin = end;
    }
}

}  // namespace

namespace resample_detail {

void CheckResampleSizes(int width, int height, int targetWidth, int targetHeight)
{
    CheckSizes(width, height, targetWidth, targetHeight);
}

bool KernelAvailable(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Scalar: return true;
    case Kernel::Avx2:
#ifdef TOKINOE_RESAMPLE_AVX2
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

Kernel BestKernel()
{
    static const Kernel best = KernelAvailable(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Scalar;
    return best;
}

void ResampleRowsWith(Kernel kernel, int threads, const std::uint8_t* source, int width,
                      int height, std::ptrdiff_t sourceStride, std::uint8_t* target,
                      int targetWidth, int targetHeight, std::ptrdiff_t targetStride)
{
    CheckSizes(width, height, targetWidth, targetHeight);
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[static_cast<std::size_t>(r)] = source + r * sourceStride;
    ResampleRowTableWith(kernel, threads, rows.data(), width, height, target, targetWidth,
                         targetHeight, targetStride, nullptr);
}

void ResampleRowTableWith(Kernel kernel, int threads, const std::uint8_t* const* rows, int width,
                          int height, std::uint8_t* target, int targetWidth, int targetHeight,
                          std::ptrdiff_t targetStride, const TRowsFinished* finished)
{
    const TRowFunction row = RowFunctionOf(kernel);
    TPlan p = MakePlan(kernel, width, height, target, targetWidth, targetHeight, targetStride);
    p.SourceRows = rows;
    RunBands(p, row, threads, finished);
}

}  // namespace resample_detail

// ------------------------------------------------------------------ streaming

// Arrival row a is display row a from the top, or from the bottom; the target
// rows are made in the same direction, step k being target row k or
// TargetHeight - 1 - k. The rows step k reads are then arrival rows
// [Low(k), High(k)), both ends never decreasing with k, so the window slides
// one way and a ring of the widest window plus some slack holds it.
//
// The producer writes arrival rows [Produced, Released + RingRows) and then
// publishes them by raising Produced; the consumer makes step k once
// Produced >= High(k), and then raises Released to Low(k + 1). A slot is
// therefore written only when no step still to come can read it, and read
// only after its row was published (release/acquire on the two counters).
struct TRowResampler::TImpl {
    TPlan Plan{};
    TRowFunction Row = nullptr;
    bool FromBottom = false;
    int RingRows = 0;
    std::size_t RowBytes = 0;
    std::vector<const std::uint8_t*> Table;
    std::vector<std::uint8_t> Ring;
    std::vector<double> Line;

    int Next = 0;  // producer: the first arrival row not yet published
    int Step = 0;  // consumer without a thread of its own: the next step
    std::atomic<int> Produced{0};  // -1: abandoned by the producer
    std::atomic<int> Released{0};
    std::jthread Worker;

    int TargetOf(int k) const { return FromBottom ? Plan.TargetHeight - 1 - k : k; }
    int Low(int k) const
    {
        const int y = TargetOf(k);
        return FromBottom ? Plan.Height - EndRow(Plan, y) : FirstRow(Plan, y);
    }
    int High(int k) const
    {
        const int y = TargetOf(k);
        return FromBottom ? Plan.Height - FirstRow(Plan, y) : EndRow(Plan, y);
    }
    int ReleasedAfter(int k) const { return k + 1 < Plan.TargetHeight ? Low(k + 1) : Plan.Height; }

    void MakeStep(int k)
    {
        Row(Plan, TargetOf(k), Line.data());
        Released.store(ReleasedAfter(k), std::memory_order_release);
    }

    // The consumer's own thread. It wakes the producer (which may wait for
    // room) only when half the ring has come free or when it is about to
    // wait for rows itself: waking it for every row or two would cost more
    // in switches between the threads than the rows cost to make.
    void Consume() noexcept
    {
        int told = 0;
        for (int k = 0; k < Plan.TargetHeight; ++k) {
            const int high = High(k);
            int seen = Produced.load(std::memory_order_acquire);
            if (seen < high && told != Released.load(std::memory_order_relaxed)) {
                told = Released.load(std::memory_order_relaxed);
                Released.notify_one();
            }
            for (; seen < high; seen = Produced.load(std::memory_order_acquire)) {
                if (seen < 0)
                    return;
                Produced.wait(seen, std::memory_order_acquire);
            }
            MakeStep(k);
            const int released = Released.load(std::memory_order_relaxed);
            if (released - told >= RingRows / 2 || k + 1 == Plan.TargetHeight) {
                told = released;
                Released.notify_one();
            }
        }
    }

    // Without a thread: every step whose rows are all there.
    void ConsumeReady()
    {
        const int produced = Produced.load(std::memory_order_relaxed);
        while (Step < Plan.TargetHeight && High(Step) <= produced)
            MakeStep(Step++);
    }

    void Abandon()
    {
        if (!Worker.joinable())
            return;
        Produced.store(-1, std::memory_order_release);
        Produced.notify_one();
        Worker.join();
    }
};

TRowResampler::TRowResampler(int width, int height, bool fromBottom, std::uint8_t* target,
                             int targetWidth, int targetHeight, std::ptrdiff_t targetStride)
    : TRowResampler(resample_detail::BestKernel(), 0, 0, width, height, fromBottom, target,
                    targetWidth, targetHeight, targetStride)
{
}

TRowResampler::TRowResampler(resample_detail::Kernel kernel, int threads, int slack, int width,
                             int height, bool fromBottom, std::uint8_t* target, int targetWidth,
                             int targetHeight, std::ptrdiff_t targetStride)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    s.Row = RowFunctionOf(kernel);
    s.Plan = MakePlan(kernel, width, height, target, targetWidth, targetHeight, targetStride);
    s.FromBottom = fromBottom;
    // Room for the producer to run ahead of the consumer by a decoder's
    // batch or two without waiting.
    s.RingRows = std::min(height, s.Plan.Rows.Taps + (slack > 0 ? slack : 64));
    s.RowBytes = static_cast<std::size_t>(width) * 3;
    const std::uint64_t ringBytes = static_cast<std::uint64_t>(s.RowBytes) * s.RingRows;
    if (ringBytes > s.Ring.max_size())
        throw std::length_error("ResampleBitmap: source too wide");
    s.Ring.resize(static_cast<std::size_t>(ringBytes));
    s.Table.assign(static_cast<std::size_t>(height), nullptr);
    s.Plan.SourceRows = s.Table.data();
    s.Line.assign(s.Plan.LineSize, 0.0);
    if (threads <= 0)
        threads = Work(s.Plan) >= 4e6 && std::thread::hardware_concurrency() > 1 ? 2 : 1;
    if (threads > 1) {
        try {
            s.Worker = std::jthread([&s] { s.Consume(); });
        } catch (const std::system_error&) {
            // No thread to be had: the producer makes the steps itself.
        }
    }
}

TRowResampler::~TRowResampler()
{
    Impl_->Abandon();
}

int TRowResampler::Reserve(int want)
{
    TImpl& s = *Impl_;
    const int left = s.Plan.Height - s.Next;
    if (left <= 0)
        throw std::logic_error("TRowResampler: every row was already given");
    for (;;) {
        const int released = s.Released.load(std::memory_order_acquire);
        const int room = released + s.RingRows - s.Next;
        if (room > 0)
            return std::min({std::max(want, 1), room, left});
        // Without a thread every ready step was made at the last Commit, and
        // the next step's window is no wider than the ring.
        if (!s.Worker.joinable())
            throw std::logic_error("TRowResampler: ring full without a consumer");
        s.Released.wait(released, std::memory_order_acquire);
    }
}

std::uint8_t* TRowResampler::Row(int arrival)
{
    TImpl& s = *Impl_;
    std::uint8_t* slot = s.Ring.data() + static_cast<std::size_t>(arrival % s.RingRows) * s.RowBytes;
    s.Table[static_cast<std::size_t>(s.FromBottom ? s.Plan.Height - 1 - arrival : arrival)] = slot;
    return slot;
}

void TRowResampler::Commit(int count)
{
    TImpl& s = *Impl_;
    s.Next += count;
    s.Produced.store(s.Next, std::memory_order_release);
    if (s.Worker.joinable())
        s.Produced.notify_one();
    else
        s.ConsumeReady();
}

void TRowResampler::Finish()
{
    TImpl& s = *Impl_;
    if (s.Next != s.Plan.Height)
        throw std::logic_error("TRowResampler: not every row was given");
    if (s.Worker.joinable())
        s.Worker.join();
}

int TRowResampler::Width() const
{
    return Impl_->Plan.Width;
}

int TRowResampler::Height() const
{
    return Impl_->Plan.Height;
}

void ResampleRows(const std::uint8_t* source, int width, int height, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight,
                  std::ptrdiff_t targetStride)
{
    resample_detail::ResampleRowsWith(resample_detail::BestKernel(), 0, source, width, height,
                                      sourceStride, target, targetWidth, targetHeight,
                                      targetStride);
}

void ResampleRowTable(const std::uint8_t* const* rows, int width, int height,
                      std::uint8_t* target, int targetWidth, int targetHeight,
                      std::ptrdiff_t targetStride, const TRowsFinished& finished)
{
    resample_detail::ResampleRowTableWith(resample_detail::BestKernel(), 0, rows, width, height,
                                          target, targetWidth, targetHeight, targetStride,
                                          finished ? &finished : nullptr);
}

}  // namespace tokinoe
