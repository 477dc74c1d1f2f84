// The kernel's processor counters, from a file in the form of /proc/stat.
#pragma once

#include "platform/CpuLoad.h"

#include <string>

namespace tokinoe::platform {

// Reads the aggregate "cpu" line of `path`: idle time is idle + iowait, the
// time that passed is the sum of user, nice, system, idle, iowait, irq,
// softirq and steal, all summed over the processors (Processors = 1).
TCpuSampler ProcStatSampler(std::string path = "/proc/stat");

}  // namespace tokinoe::platform
