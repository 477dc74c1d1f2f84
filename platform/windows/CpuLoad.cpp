// The idle, kernel and user times of all processors from GetSystemTimes.
// The kernel time includes the idle time, so kernel + user is all the time
// that passed, summed over the processors. The native information records
// (NtQuerySystemInformation) would do as well, but their layouts differ
// between 32- and 64-bit processes and between versions of the system.
#include "platform/CpuLoad.h"

#include <windows.h>

namespace tokinoe::platform {

namespace {

std::int64_t Ticks(const FILETIME& time)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

bool SampleSystemTimes(TCpuSample& sample)
{
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user))
        return false;
    sample.Idle = Ticks(idle);
    sample.Time = Ticks(kernel) + Ticks(user);
    sample.Processors = 1;  // both sums run over all processors
    return true;
}

}  // namespace

TCpuSampler SystemCpuSampler()
{
    return SampleSystemTimes;
}

}  // namespace tokinoe::platform
