// The smooth resampler on wallpaper-sized pictures: the per-pixel form against
// the separable one, per kernel and thread count.
#include "picture/Resample.h"
#include "qt/common/ResampleBitmap.h"
#include "picture/ResampleDetail.h"
#include "tests/support/ResampleReference.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace detail = tokinoe::resample_detail;

// Smooth gradients with fine noise, as in a photograph; rows packed.
const std::vector<std::uint8_t>& Picture(int width, int height)
{
    static std::vector<std::vector<std::uint8_t>> cache;
    static std::vector<std::pair<int, int>> sizes;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == std::pair(width, height))
            return cache[i];
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * 3 * height);
    std::mt19937 rng(11);
    std::uint8_t* p = bytes.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = static_cast<int>(rng() % 32);
            *p++ = static_cast<std::uint8_t>((x * 200 / width + n) & 0xFF);
            *p++ = static_cast<std::uint8_t>((y * 200 / height + n) & 0xFF);
            *p++ = static_cast<std::uint8_t>(((x + y) / 16 + n) & 0xFF);
        }
    }
    sizes.emplace_back(width, height);
    cache.push_back(std::move(bytes));
    return cache.back();
}

// The arguments of the kernel benchmarks: source width, height, target
// width, height, kernel (0 scalar, 1 AVX2), threads.
struct TRun {
    explicit TRun(const benchmark::State& state)
        : W(static_cast<int>(state.range(0))), H(static_cast<int>(state.range(1))),
          Tw(static_cast<int>(state.range(2))), Th(static_cast<int>(state.range(3))),
          Kernel(state.range(4) == 0 ? detail::Kernel::Scalar : detail::Kernel::Avx2),
          Threads(static_cast<int>(state.range(5)))
    {
    }
    // False, with the benchmark marked skipped, when this processor lacks
    // the kernel.
    bool Available(benchmark::State& state) const
    {
        if (detail::KernelAvailable(Kernel))
            return true;
        state.SkipWithError("kernel not available on this processor");
        return false;
    }
    int W, H, Tw, Th;
    detail::Kernel Kernel;
    int Threads;
};

// Arguments: source width, height, target width, height.
void Literal(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int tw = static_cast<int>(state.range(2)), th = static_cast<int>(state.range(3));
    const auto& source = Picture(w, h);
    for (auto _ : state)
        benchmark::DoNotOptimize(tokinoe::test::ResampleReference(source.data(), w, h, 3 * w, tw, th));
}

// Further arguments: kernel (0 scalar, 1 AVX2), threads (0 automatic).
void Fast(benchmark::State& state)
{
    const TRun run(state);
    if (!run.Available(state))
        return;
    const int w = run.W, h = run.H, tw = run.Tw, th = run.Th;
    const auto& source = Picture(w, h);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(tw) * 3 * th);
    for (auto _ : state) {
        detail::ResampleRowsWith(run.Kernel, run.Threads, source.data(), w, h, 3 * w,
                                 target.data(), tw, th, 3 * tw);
        benchmark::ClobberMemory();
    }
}

// Rows handed over one batch at a time, as a decoder hands them out.
// Further arguments: kernel (0 scalar, 1 AVX2), threads (1 none of its own,
// 2 one, 0 automatic).
void Streamed(benchmark::State& state)
{
    const TRun run(state);
    if (!run.Available(state))
        return;
    const int w = run.W, h = run.H, tw = run.Tw, th = run.Th;
    const auto& source = Picture(w, h);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(tw) * 3 * th);
    for (auto _ : state) {
        tokinoe::TRowResampler rows(run.Kernel, run.Threads, 0, w, h, false, target.data(), tw, th,
                                    3 * tw);
        for (int y = 0; y < h;) {
            const int n = rows.Reserve(16);
            for (int i = 0; i < n; ++i)
                std::memcpy(rows.Row(y + i), source.data() + static_cast<std::size_t>(y + i) * 3 * w,
                            static_cast<std::size_t>(3 * w));
            rows.Commit(n);
            y += n;
        }
        rows.Finish();
        benchmark::ClobberMemory();
    }
}

// What the composer calls: best kernel, automatic threads, QImage in and out.
void Bitmap(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int tw = static_cast<int>(state.range(2)), th = static_cast<int>(state.range(3));
    const auto& bytes = Picture(w, h);
    const QImage source(bytes.data(), w, h, 3 * w, QImage::Format_BGR888);
    for (auto _ : state)
        benchmark::DoNotOptimize(tokinoe::ResampleBitmap(source, tw, th));
}

const std::vector<std::int64_t> Reduction = {4000, 3000, 1920, 1080};
const std::vector<std::int64_t> Enlargement = {1920, 1080, 3840, 2160};

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "tw", "th"})->Args(Reduction)->Args(Enlargement);
}

void SizesKernelsThreads(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "tw", "th", "avx2", "threads"});
    for (const auto& size : {Reduction, Enlargement}) {
        for (std::int64_t kernel : {0, 1}) {
            for (std::int64_t threads : {1, 2, 0}) {
                auto args = size;
                args.insert(args.end(), {kernel, threads});
                b->Args(args);
            }
        }
    }
}

BENCHMARK(Literal)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Fast)->Apply(SizesKernelsThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Streamed)->Apply(SizesKernelsThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Bitmap)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
