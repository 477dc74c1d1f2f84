// How busy the machine has been, for the changer's processor gate.
#pragma once

#include "platform/CpuLoad.h"

#include <cstdint>

namespace tokinoe {

class TCpuUsage {
public:
    TCpuUsage() = default;
    explicit TCpuUsage(platform::TCpuSampler sampler) : Load_(std::move(sampler)) {}

    // The average load in percent since the previous call: 0 on the first
    // call and whenever nothing can be measured, so a change is never held
    // back for lack of figures. Throws std::out_of_range when the counters
    // give a value that is no byte (a clock set back, for one).
    std::uint8_t GetUsage();

    // The next call counts as the first again.
    void ResetSamples();

private:
    platform::TCpuLoad Load_;
};

}  // namespace tokinoe
