#include "ResampleReference.h"
#include "picture/Resample.h"
#include "picture/ResampleDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tokinoe;
using tokinoe::test::FirstDifference;
using tokinoe::test::ResampleReference;
namespace detail = tokinoe::resample_detail;

namespace {

enum class Content {
    Noise,   // every byte uniform in 0..255
    Binary,  // 0 or 255
    Sparse,  // mostly 0: many sums land exactly on a half
};

// Rows of 3 * width bytes, `stride` bytes apart (stride > 3 * width leaves
// padding that must not be read as pixels).
struct TPicture {
    int Width;
    int Height;
    std::ptrdiff_t Stride;
    std::vector<std::uint8_t> Bytes;
};

TPicture MakePicture(int width, int height, Content content, std::mt19937& rng)
{
    TPicture p{width, height, 3 * width + 5, {}};
    p.Bytes.resize(static_cast<std::size_t>(p.Stride) * height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : p.Bytes) {
        const int r = byte(rng);
        switch (content) {
        case Content::Noise: b = static_cast<std::uint8_t>(r); break;
        case Content::Binary: b = r < 128 ? 0 : 255; break;
        case Content::Sparse: b = r < 16 ? static_cast<std::uint8_t>(byte(rng)) : 0; break;
        }
    }
    return p;
}

// The fast resampler's output, packed as the reference packs it, after
// checking that the padding of each target row was left alone.
std::vector<std::uint8_t> Fast(detail::Kernel kernel, int threads, const TPicture& p,
                               int targetWidth, int targetHeight)
{
    const std::ptrdiff_t stride = 3 * targetWidth + 7;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(stride) * targetHeight, 0xA5);
    detail::ResampleRowsWith(kernel, threads, p.Bytes.data(), p.Width, p.Height, p.Stride,
                             target.data(), targetWidth, targetHeight, stride);
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < targetHeight; ++y) {
        const std::uint8_t* row = target.data() + y * stride;
        packed.insert(packed.end(), row, row + 3 * targetWidth);
        for (std::ptrdiff_t k = 3 * targetWidth; k < stride; ++k)
            EXPECT_EQ(row[k], 0xA5) << "padding of target row " << y << " overwritten";
    }
    return packed;
}

std::vector<detail::Kernel> AvailableKernels()
{
    std::vector<detail::Kernel> kernels;
    for (detail::Kernel k : {detail::Kernel::Scalar, detail::Kernel::Avx2})
        if (detail::KernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

}  // namespace

TEST(ResampleRows, AgreesWithThePerPixelFormOnEveryChannel)
{
    struct TCase {
        int Width, Height, TargetWidth, TargetHeight;
    };
    const TCase cases[] = {
        // same size
        {7, 5, 7, 5}, {1, 1, 1, 1}, {13, 1, 13, 1}, {1, 13, 1, 13}, {64, 48, 64, 48},
        // reductions: dyadic, the wallpaper ratio, primes, to one pixel
        {64, 48, 32, 24}, {400, 300, 192, 108}, {97, 89, 31, 29}, {101, 103, 7, 5},
        {50, 50, 1, 1}, {300, 1, 7, 1}, {1, 300, 1, 7}, {211, 3, 2, 1},
        // every column width from five to ten weights (the kernel unrolls up to eight)
        {83, 9, 41, 4}, {124, 9, 41, 4}, {165, 9, 41, 4}, {206, 9, 41, 4}, {247, 9, 41, 4},
        {288, 9, 41, 4},
        // enlargements
        {1, 1, 5, 3}, {3, 2, 17, 11}, {7, 5, 100, 70}, {31, 29, 97, 89}, {96, 54, 192, 108},
        {2, 3, 1000, 1}, {1, 2, 1, 251},
        // one axis up, the other down; near-unit and odd ratios
        {1, 9, 4, 4}, {9, 1, 4, 3}, {5, 70, 500, 3}, {1000, 3, 999, 4}, {123, 45, 124, 44},
        {17, 13, 17, 26}, {29, 31, 30, 32},
        // large enough for the automatic thread split
        {640, 480, 1024, 576},
    };
    std::mt19937 rng(20240601);
    const auto kernels = AvailableKernels();
    std::size_t compared = 0;
    std::ptrdiff_t undecided = 0;  // values too near a half for the reference to settle
    for (const TCase& c : cases) {
        for (Content content : {Content::Noise, Content::Binary, Content::Sparse}) {
            const TPicture p = MakePicture(c.Width, c.Height, content, rng);
            const auto expected = ResampleReference(p.Bytes.data(), p.Width, p.Height, p.Stride,
                                                    c.TargetWidth, c.TargetHeight);
            undecided += std::count(expected.Undecided.begin(), expected.Undecided.end(), true);
            for (detail::Kernel kernel : kernels) {
                for (int threads : {0, 1, 2}) {
                    const auto actual = Fast(kernel, threads, p, c.TargetWidth, c.TargetHeight);
                    EXPECT_EQ(FirstDifference(expected, actual, c.TargetWidth), "")
                        << c.Width << "x" << c.Height << " -> " << c.TargetWidth << "x"
                        << c.TargetHeight << ", content " << static_cast<int>(content)
                        << ", kernel " << static_cast<int>(kernel) << ", threads " << threads;
                    compared += actual.size();
                }
            }
        }
    }
    RecordProperty("ChannelValuesCompared", std::to_string(compared));
    RecordProperty("ValuesNearAHalf", std::to_string(undecided));
}

// The streaming resampler fed the picture's rows in batches of varying
// size, from the top or from the bottom, packed as the reference packs them.
// The batches have their own generator: how many rows a Reserve grants
// depends on the consumer thread's progress, and the pictures made after
// must not depend on that.
std::vector<std::uint8_t> Streamed(detail::Kernel kernel, int threads, int slack, bool fromBottom,
                                   const TPicture& p, int targetWidth, int targetHeight,
                                   unsigned batchSeed)
{
    std::mt19937 rng(batchSeed);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(targetWidth) * 3 * targetHeight);
    TRowResampler rows(kernel, threads, slack, p.Width, p.Height, fromBottom, target.data(),
                       targetWidth, targetHeight, 3 * targetWidth);
    std::uniform_int_distribution<int> batch(1, 20);
    for (int a = 0; a < p.Height;) {
        const int n = rows.Reserve(batch(rng));
        for (int i = 0; i < n; ++i) {
            const int r = fromBottom ? p.Height - 1 - (a + i) : a + i;
            std::memcpy(rows.Row(a + i), &p.Bytes[static_cast<std::size_t>(r * p.Stride)],
                        static_cast<std::size_t>(3 * p.Width));
        }
        rows.Commit(n);
        a += n;
    }
    rows.Finish();
    return target;
}

TEST(RowResampler, AgreesWithThePerPixelFormFedRowByRowInEitherDirection)
{
    struct TCase {
        int Width, Height, TargetWidth, TargetHeight;
    };
    const TCase cases[] = {
        {7, 5, 7, 5},     {1, 1, 1, 1},       {13, 1, 13, 1},     {1, 13, 1, 13},
        {64, 48, 32, 24}, {400, 300, 192, 108}, {97, 89, 31, 29}, {101, 103, 7, 5},
        {50, 50, 1, 1},   {1, 300, 1, 7},     {3, 2, 17, 11},     {31, 29, 97, 89},
        {1, 2, 1, 251},   {5, 70, 500, 3},    {123, 45, 124, 44}, {17, 13, 17, 26},
        // A tall footprint (the whole picture for the single row), and
        // the automatic thread.
        {9, 400, 4, 1},   {640, 480, 1024, 576}, {800, 600, 384, 216},
    };
    std::mt19937 rng(20240611);
    const auto kernels = AvailableKernels();
    std::size_t compared = 0;
    int variant = 0;
    for (const TCase& c : cases) {
        for (Content content : {Content::Noise, Content::Sparse}) {
            const TPicture p = MakePicture(c.Width, c.Height, content, rng);
            const auto expected = ResampleReference(p.Bytes.data(), p.Width, p.Height, p.Stride,
                                                    c.TargetWidth, c.TargetHeight);
            for (detail::Kernel kernel : kernels) {
                for (int threads : {0, 1, 2}) {
                    for (bool fromBottom : {false, true}) {
                        // The narrowest ring (one row beyond the footprint)
                        // makes the producer wait for the consumer often.
                        const int slack = ++variant % 3 == 0 ? 0 : 1;
                        const auto actual = Streamed(kernel, threads, slack, fromBottom, p,
                                                     c.TargetWidth, c.TargetHeight, variant);
                        EXPECT_EQ(FirstDifference(expected, actual, c.TargetWidth), "")
                            << c.Width << "x" << c.Height << " -> " << c.TargetWidth << "x"
                            << c.TargetHeight << ", content " << static_cast<int>(content)
                            << ", kernel " << static_cast<int>(kernel) << ", threads " << threads
                            << (fromBottom ? ", from the bottom" : "") << ", slack " << slack;
                        compared += actual.size();
                    }
                }
            }
        }
    }
    RecordProperty("ChannelValuesCompared", std::to_string(compared));
}

TEST(RowResampler, AbandonedPartWayEndsItsThread)
{
    std::mt19937 rng(5);
    const TPicture p = MakePicture(600, 400, Content::Noise, rng);
    std::vector<std::uint8_t> target(300 * 3 * 200);
    for (int given : {0, 1, 150, 399}) {
        TRowResampler rows(detail::BestKernel(), 2, 1, p.Width, p.Height, false, target.data(),
                           300, 200, 300 * 3);
        for (int a = 0; a < given;) {
            const int n = rows.Reserve(given - a);
            for (int i = 0; i < n; ++i)
                std::memcpy(rows.Row(a + i), &p.Bytes[static_cast<std::size_t>((a + i) * p.Stride)], 1800);
            rows.Commit(n);
            a += n;
        }
        EXPECT_THROW(rows.Finish(), std::logic_error) << given;
        // Leaving the scope must not wait for rows that never come.
    }
}

TEST(ResampleRowTable, RowsReportedFinishedAreNeverReadAgain)
{
    std::mt19937 rng(17);
    struct TCase {
        int Width, Height, TargetWidth, TargetHeight;
    };
    for (const TCase& c : {TCase{300, 900, 120, 101}, TCase{200, 700, 333, 650}, TCase{64, 2000, 7, 9}}) {
        TPicture p = MakePicture(c.Width, c.Height, Content::Noise, rng);
        const auto expected = ResampleReference(p.Bytes.data(), p.Width, p.Height, p.Stride,
                                                c.TargetWidth, c.TargetHeight);
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(p.Height));
        for (int r = 0; r < p.Height; ++r)
            rows[static_cast<std::size_t>(r)] = &p.Bytes[static_cast<std::size_t>(r * p.Stride)];
        for (int threads : {1, 2, 3}) {
            TPicture poisoned = p;
            for (int r = 0; r < p.Height; ++r)
                rows[static_cast<std::size_t>(r)] = &poisoned.Bytes[static_cast<std::size_t>(r * p.Stride)];
            std::atomic<int> reported{0};
            // Each band hears only of its own rows, so poisoning them while
            // the other bands run races with nothing they read.
            const TRowsFinished finished = [&](int from, int to) {
                ASSERT_LT(from, to);
                for (int r = from; r < to; ++r)
                    std::memset(&poisoned.Bytes[static_cast<std::size_t>(r * p.Stride)], 0x5A,
                                static_cast<std::size_t>(3 * p.Width));
                reported += to - from;
            };
            std::vector<std::uint8_t> target(static_cast<std::size_t>(c.TargetWidth) * 3 * c.TargetHeight);
            detail::ResampleRowTableWith(detail::BestKernel(), threads, rows.data(), p.Width,
                                         p.Height, target.data(), c.TargetWidth, c.TargetHeight,
                                         3 * c.TargetWidth, &finished);
            EXPECT_EQ(FirstDifference(expected, target, c.TargetWidth), "")
                << c.Width << "x" << c.Height << ", threads " << threads;
            EXPECT_GT(reported.load(), p.Height / 2) << "threads " << threads;
        }
    }
}

// A program that limits the resampler to one thread has every band made on
// its own thread; without the limit a large resampling takes a second one
// where the processor has a second core.
TEST(ResampleRowTable, ALimitOfOneThreadKeepsTheWorkOnTheCaller)
{
    std::mt19937 rng(5);
    TPicture p = MakePicture(1600, 1200, Content::Noise, rng);
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(p.Height));
    for (int r = 0; r < p.Height; ++r)
        rows[static_cast<std::size_t>(r)] = &p.Bytes[static_cast<std::size_t>(r * p.Stride)];
    std::vector<std::uint8_t> target(static_cast<std::size_t>(800) * 3 * 600);
    const auto threadsSeen = [&] {
        std::mutex lock;
        std::set<std::thread::id> seen;
        const TRowsFinished finished = [&](int, int) {
            const std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
        };
        ResampleRowTable(rows.data(), p.Width, p.Height, target.data(), 800, 600, 3 * 800, finished);
        return seen;
    };
    LimitResampleThreads(1);
    EXPECT_EQ(threadsSeen(), std::set<std::thread::id>{std::this_thread::get_id()});
    LimitResampleThreads(0);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(threadsSeen().size(), 1u);
    }
}

TEST(ResampleRows, ReadsBottomUpRowsThroughANegativeStride)
{
    std::mt19937 rng(7);
    const TPicture p = MakePicture(23, 17, Content::Noise, rng);
    // The same picture stored bottom row first.
    std::vector<std::uint8_t> flipped(p.Bytes.size());
    for (int r = 0; r < p.Height; ++r)
        std::memcpy(&flipped[static_cast<std::size_t>((p.Height - 1 - r) * p.Stride)],
                    &p.Bytes[static_cast<std::size_t>(r * p.Stride)], static_cast<std::size_t>(p.Stride));
    const auto expected = ResampleReference(p.Bytes.data(), p.Width, p.Height, p.Stride, 11, 31);
    std::vector<std::uint8_t> target(11 * 3 * 31);
    ResampleRows(flipped.data() + (p.Height - 1) * p.Stride, p.Width, p.Height, -p.Stride,
                 target.data(), 11, 31, 33);
    EXPECT_EQ(FirstDifference(expected, target, 11), "");
}
