// Smooth resampling: the exact integral of the bilinear reconstruction of the
// source over each target pixel's footprint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tokinoe {

namespace resample_detail {
enum class Kernel;
}

// Resamples a 24-bit picture (bytes blue, green, red; rows top-down, `stride`
// bytes apart) of width x height into target rows. Source and target must not
// overlap. Throws std::logic_error("Assertion failure (DataUnit)") when a
// source side is not positive, std::invalid_argument for a target side < 1.
void ResampleRows(const std::uint8_t* source, int width, int height, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight,
                  std::ptrdiff_t targetStride);

// At most `threads` threads (the caller's among them) for every resampling
// that chooses its own from now on; 0, the default, lets the work and the
// processor decide. A resident program sets 1: a thread costs its stack
// for as long as the system keeps it after its end (under Wine, until
// another thread ends).
void LimitResampleThreads(int threads);

// Told that source rows [from, to) will not be read again by the band of
// target rows that read them; called from the resampler's threads, at times
// at once for rows of different bands.
using TRowsFinished = std::function<void(int from, int to)>;

// ResampleRows over rows given by their start addresses (rows[0] the top),
// such as the rows of a file mapped in place in either order.
void ResampleRowTable(const std::uint8_t* const* rows, int width, int height,
                      std::uint8_t* target, int targetWidth, int targetHeight,
                      std::ptrdiff_t targetStride, const TRowsFinished& finished = {});

// The same resampling, for a picture whose rows come one after another as a
// decoder makes them, from the top or from the bottom. It holds only the
// rows that the target rows under way read, in a ring of a few rows more
// than the widest footprint, and makes each target row once its rows are
// there: on a thread of its own when the work is large enough and the
// processor has a second core, or else within Commit. The result is that of
// ResampleRows on the whole picture, value for value.
//
// The producer, in arrival order (arrival row 0 is the top row, or the
// bottom row when fromBottom):
//     while rows are left: n = Reserve(want); write Row(next) ... Row(next +
//     n - 1), each Width() * 3 bytes; Commit(n);
//     Finish();
// Destroying it before Finish abandons the work (the target is then
// partly written).
class TRowResampler {
public:
    TRowResampler(int width, int height, bool fromBottom, std::uint8_t* target, int targetWidth,
                  int targetHeight, std::ptrdiff_t targetStride);
    // With the kernel, the threads (0 chooses, 1 none of its own, 2 one) and
    // the ring's rows beyond the widest footprint (0 chooses) given.
    TRowResampler(resample_detail::Kernel kernel, int threads, int slack, int width, int height,
                  bool fromBottom, std::uint8_t* target, int targetWidth, int targetHeight,
                  std::ptrdiff_t targetStride);
    ~TRowResampler();
    TRowResampler(const TRowResampler&) = delete;
    TRowResampler& operator=(const TRowResampler&) = delete;

    // Waits until the next rows have room; how many may be written now,
    // from 1 to `want` and never past the last row.
    int Reserve(int want);
    // Where arrival row `arrival` (reserved, not yet committed) goes.
    std::uint8_t* Row(int arrival);
    // The next `count` reserved rows are written.
    void Commit(int count);
    // Every row has been committed: waits for the last target rows.
    void Finish();

    int Width() const;
    int Height() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe
