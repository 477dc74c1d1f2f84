#include "platform/CpuLoad.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <windows.h>

namespace tokinoe::platform {

namespace {

// The native information classes and the parts of their records we read.
// Their layouts follow the pointer width of the process.
constexpr ULONG BasicInformation = 0;
constexpr ULONG PerformanceInformation = 2;
constexpr ULONG TimeOfDayInformation = 3;

struct BasicInfo {
    ULONG Reserved;
    ULONG TimerResolution;
    ULONG PageSize;
    ULONG NumberOfPhysicalPages;
    ULONG LowestPhysicalPageNumber;
    ULONG HighestPhysicalPageNumber;
    ULONG AllocationGranularity;
    ULONG_PTR MinimumUserModeAddress;
    ULONG_PTR MaximumUserModeAddress;
    ULONG_PTR ActiveProcessorsAffinityMask;
    CCHAR NumberOfProcessors;
};
static_assert(sizeof(void*) != 4 || (offsetof(BasicInfo, NumberOfProcessors) == 40 && sizeof(BasicInfo) == 44));
static_assert(sizeof(void*) != 8 || (offsetof(BasicInfo, NumberOfProcessors) == 56 && sizeof(BasicInfo) == 64));

struct TimeOfDayInfo {
    LARGE_INTEGER BootTime;
    LARGE_INTEGER CurrentTime;  // 100 ns units
    LARGE_INTEGER TimeZoneBias;
    ULONG TimeZoneId;
    ULONG Reserved;
    ULONGLONG BootTimeBias;
    ULONGLONG SleepTimeBias;
};
static_assert(offsetof(TimeOfDayInfo, CurrentTime) == 8);

// The performance record has grown with the versions of the system; only
// its first field, the idle time of all processors (100 ns units), is read,
// and the buffer is larger than any version's record.
struct alignas(8) PerformanceBuffer {
    unsigned char Bytes[1024];
};

using QueryFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

struct NtSampler {
    QueryFunction Query = nullptr;
    int Processors = 0;

    bool operator()(TCpuSample& sample) const
    {
        if (!Query)
            return false;
        TimeOfDayInfo time{};
        if (Query(TimeOfDayInformation, &time, sizeof time, nullptr) != 0)
            return false;
        auto performance = std::make_unique<PerformanceBuffer>();
        if (Query(PerformanceInformation, performance.get(), sizeof(PerformanceBuffer), nullptr) != 0)
            return false;
        LARGE_INTEGER idle;
        std::memcpy(&idle, performance->Bytes, sizeof idle);
        sample.Idle = idle.QuadPart;
        sample.Time = time.CurrentTime.QuadPart;
        sample.Processors = Processors;
        return true;
    }
};

}  // namespace

TCpuSampler SystemCpuSampler()
{
    NtSampler sampler;
    // ntdll is part of every process and stays loaded; no reference of our
    // own is taken, so none needs to be given back.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return sampler;
    const auto query =
        reinterpret_cast<QueryFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (!query)
        return sampler;
    BasicInfo basic{};
    if (query(BasicInformation, &basic, sizeof basic, nullptr) != 0 || basic.NumberOfProcessors < 1)
        return sampler;
    sampler.Query = query;
    sampler.Processors = basic.NumberOfProcessors;
    return sampler;
}

}  // namespace tokinoe::platform
