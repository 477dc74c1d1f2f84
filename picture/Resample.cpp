#include "picture/Resample.h"
#include "picture/ResampleDetail.h"
#include "picture/ResamplePlan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace tokinoe {

namespace {

using namespace resample_detail;

// Computes target row y through the intermediate line.
using TRowFunction = void (*)(const TPlan&, int, double*);

double Work(const TPlan& p)
{
    return static_cast<double>(p.TargetHeight) *
           (3.0 * p.Width * p.Rows.Taps + 4.0 * p.TargetWidth * p.Columns.Taps);
}

std::atomic<int> ThreadLimit{0};

int AutomaticThreads(const TPlan& p)
{
    // Below a few million multiply-adds a thread costs more than it saves.
    if (Work(p) < 4e6)
        return 1;
    const unsigned processors = std::thread::hardware_concurrency();
    const int threads = static_cast<int>(std::clamp(processors, 1u, 4u));
    const int limit = ThreadLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(threads, limit) : threads;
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

void LimitResampleThreads(int threads)
{
    ThreadLimit.store(std::max(threads, 0), std::memory_order_relaxed);
}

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
    // The two sides wait for each other's counter on a condition variable
    // rather than with the atomics' own wait, whose fallback where the
    // system has no futex (MinGW-w64's GCC 12 library) can miss a wake-up
    // and leave both sides waiting for good. A counter is changed before
    // the mutex is taken to wake the other side, and read again under it
    // before sleeping, so no change goes unseen.
    std::mutex Mutex;
    std::condition_variable ProducedMoved;
    std::condition_variable ReleasedMoved;
    std::jthread Worker;

    static void Tell(std::mutex& mutex, std::condition_variable& moved)
    {
        { std::lock_guard lock(mutex); }
        moved.notify_one();
    }
    // Waits until `counter` is no longer `seen`.
    void WaitWhile(const std::atomic<int>& counter, int seen, std::condition_variable& moved)
    {
        std::unique_lock lock(Mutex);
        moved.wait(lock, [&] { return counter.load(std::memory_order_acquire) != seen; });
    }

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
                Tell(Mutex, ReleasedMoved);
            }
            for (; seen < high; seen = Produced.load(std::memory_order_acquire)) {
                if (seen < 0)
                    return;
                WaitWhile(Produced, seen, ProducedMoved);
            }
            MakeStep(k);
            const int released = Released.load(std::memory_order_relaxed);
            if (released - told >= RingRows / 2 || k + 1 == Plan.TargetHeight) {
                told = released;
                Tell(Mutex, ReleasedMoved);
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
        Tell(Mutex, ProducedMoved);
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
        threads = Work(s.Plan) >= 4e6 && std::thread::hardware_concurrency() > 1 &&
                          ThreadLimit.load(std::memory_order_relaxed) != 1
                      ? 2
                      : 1;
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
        s.WaitWhile(s.Released, released, s.ReleasedMoved);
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
        TImpl::Tell(s.Mutex, s.ProducedMoved);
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
