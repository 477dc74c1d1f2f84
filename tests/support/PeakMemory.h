// How far this process's peak resident set grew since a starting point: the
// memory a step really touched, which a decoder's lazily mapped but unused
// allocation does not count in, while anything it fills does, even when the
// file is refused in the end. Linux only (/proc/self).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tokinoe::test {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 without it.
inline long StatusKib(const std::string& field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field.c_str(), field.size()) == 0 && line[field.size()] == ':')
            kib = std::strtol(line + field.size() + 1, nullptr, 10);
    std::fclose(status);
    return kib;
}

class TPeakMemory {
public:
    // Resets the peak to the present resident set ("5" to clear_refs).
    TPeakMemory()
    {
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        Start_ = StatusKib("VmRSS");
    }

    // The growth in MB; -1 where the system does not say.
    long GrownMb() const
    {
        const long peak = StatusKib("VmHWM");
        return Start_ < 0 || peak < 0 ? -1 : (peak - Start_) / 1024;
    }

private:
    long Start_ = -1;
};

}  // namespace tokinoe::test
