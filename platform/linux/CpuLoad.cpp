/*
 * Takes idle and total processor time from the line labelled cpu in a stat file. Each call of the
 * sampler opens and reads the file anew and keeps nothing between calls, so comparing two samples
 * is left to the caller.
 */
#include "platform/linux/ProcStat.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace tokinoe::platform {

namespace {

bool ReadProcStat(const std::string& path, TCpuSample& sample)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"),
                                                         &std::fclose);
    if (!file)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, file.get())) {
        std::istringstream in(line);
        std::string label;
        in >> label;
        if (label != "cpu")
            continue;
        // user nice system idle iowait irq softirq steal; older kernels
        // stop earlier, guest times are already inside user and nice.
        long long fields[8] = {};
        int count = 0;
        while (count < 8 && in >> fields[count])
            ++count;
        // Without the fourth field there is no idle time to report.
        if (count < 4)
            return false;
        long long total = 0;
        for (int i = 0; i < count; ++i)
            total += fields[i];
        // Waiting for the disk counts as idle, and a missing iowait is 0. The line cpu 100 0 50
        // 800 50 gives Idle 850 and Time 1000.
        sample.Idle = fields[3] + fields[4];
        sample.Time = total;
        // The cpu line already sums all processors.
        sample.Processors = 1;
        return true;
    }
    return false;
}

}  // namespace

TCpuSampler ProcStatSampler(std::string path)
{
    return [path = std::move(path)](TCpuSample& sample) { return ReadProcStat(path, sample); };
}

TCpuSampler SystemCpuSampler() { return ProcStatSampler(); }

}  // namespace tokinoe::platform
