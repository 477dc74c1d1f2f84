// The resampler's kernel for x86-64 processors with AVX2 and FMA, chosen at
// run time where the processor has them.
#include "picture/ResamplePlan.h"

#ifdef TOKINOE_RESAMPLE_AVX2

#include <cstring>

#include <immintrin.h>

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe::resample_detail {

namespace {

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

}  // namespace

TOKINOE_AVX2 void RowAvx2(const TPlan& p, int y, double* line)
{
    if (p.RowWeightsFloat.empty())
        VerticalAvx2(p, y, line);
    else
        VerticalFloatAvx2(p, y, line);
    HorizontalAvx2For(p.Columns.Taps)(p, line, y);
}

#undef TOKINOE_AVX2

}  // namespace tokinoe::resample_detail

#endif  // TOKINOE_RESAMPLE_AVX2
