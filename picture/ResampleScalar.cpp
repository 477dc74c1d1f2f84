// The resampler's portable kernel: the separable passes in doubles.
#include "picture/ResamplePlan.h"

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe::resample_detail {

namespace {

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

}  // namespace

void RowScalar(const TPlan& p, int y, double* line)
{
    VerticalScalar(p, y, line);
    HorizontalScalar(p, line, y);
}

}  // namespace tokinoe::resample_detail
