// The resampler with its kernel and thread count chosen by the caller, so the
// tests can check every path and the benchmark can compare them.
#pragma once

#include "picture/Resample.h"

#include <cstddef>
#include <cstdint>

namespace tokinoe::resample_detail {

enum class Kernel {
    Scalar,
    Avx2,  // x86-64 processors with AVX2 and FMA
};

// Throws as ResampleRows does for sides it does not take.
void CheckResampleSizes(int width, int height, int targetWidth, int targetHeight);

// Whether this build and this processor can run `kernel`.
bool KernelAvailable(Kernel kernel);

// The fastest kernel available here.
Kernel BestKernel();

// ResampleRows with an explicit kernel (which must be available) and number
// of threads; 0 threads chooses from the size of the work and the processor.
void ResampleRowsWith(Kernel kernel, int threads, const std::uint8_t* source, int width,
                      int height, std::ptrdiff_t sourceStride, std::uint8_t* target,
                      int targetWidth, int targetHeight, std::ptrdiff_t targetStride);

// ResampleRowTable likewise; `finished` may be null.
void ResampleRowTableWith(Kernel kernel, int threads, const std::uint8_t* const* rows, int width,
                          int height, std::uint8_t* target, int targetWidth, int targetHeight,
                          std::ptrdiff_t targetStride, const TRowsFinished* finished);

}  // namespace tokinoe::resample_detail
