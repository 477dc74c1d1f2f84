#include "platform/CpuLoad.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace tokinoe::platform {

TCpuLoad::TCpuLoad() : TCpuLoad(SystemCpuSampler()) {}

TCpuLoad::TCpuLoad(TCpuSampler sampler) : Sampler_(std::move(sampler)) {}

void TCpuLoad::ResetSamples()
{
    HasLast_ = false;
    Last_ = {};
}

std::uint8_t TCpuLoad::GetUsage()
{
    TCpuSample now;
    if (!Sampler_ || !Sampler_(now) || now.Processors < 1)
        return 0;
    if (!HasLast_) {
        Last_ = now;
        HasLast_ = true;
        return 0;
    }
    // Two readings within one tick of the counters span no time: there is
    // nothing to average over yet, so keep the older sample.
    if (now.Time == Last_.Time)
        return 0;

    const long double idle = static_cast<long double>(now.Idle - Last_.Idle);
    const long double time = static_cast<long double>(now.Time - Last_.Time);
    // Multiplying before dividing keeps every load whose exact value is a
    // whole number exact, so that truncation cannot take 40 down to 39.
    const long double load = std::trunc(100.0L - (idle * 100.0L / time) / now.Processors);
    if (!(load >= 0.0L && load <= 255.0L))
        throw std::out_of_range("範囲チェックエラー: CPU 使用率 " + std::to_string(static_cast<double>(load)));
    Last_ = now;
    return static_cast<std::uint8_t>(load);
}

}  // namespace tokinoe::platform
