// How busy the processors were since the previous measurement.
#pragma once

#include <cstdint>
#include <functional>

namespace tokinoe::platform {

// One reading of the system's counters. Idle and Time are in the same unit
// and only their differences between two readings matter: Idle is the idle
// time summed over all processors, Time the time that passed, counted once
// (Processors = the number of processors) or summed over all processors
// (Processors = 1).
struct TCpuSample {
    std::int64_t Idle = 0;
    std::int64_t Time = 0;
    int Processors = 1;
};

// Fills a sample; false when the counters cannot be read.
using TCpuSampler = std::function<bool(TCpuSample&)>;

// The counters of this system.
TCpuSampler SystemCpuSampler();

class TCpuLoad {
public:
    TCpuLoad();
    explicit TCpuLoad(TCpuSampler sampler);

    // The average load since the previous measurement, in percent: 0 on the
    // first measurement, or when the counters cannot be read or no time has
    // passed (the stored sample then stays as it was). Throws
    // std::out_of_range when the result does not fit a byte, as when the
    // counters ran backwards; the stored sample then stays as well.
    std::uint8_t GetUsage();

    // Forgets the stored sample: the next measurement counts as the first.
    void ResetSamples();

private:
    TCpuSampler Sampler_;
    TCpuSample Last_;
    bool HasLast_ = false;
};

}  // namespace tokinoe::platform
