// The JSON of `tokinoe-cli import`. Bad input may only be refused the way the
// command reports it (TUsageError, which names the entry and the field); any
// other exception escapes and counts as a finding. Accepted input must come
// back unchanged when its schedule is written out as the dump writes it and
// read again: no field may be cut or re-encoded on the way.
#include "core/EntryFields.h"
#include "cli/ImportJson.h"
#include "cli/UsageError.h"
#include "platform/Cp932.h"
#include "core/Schedule.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <string>

using namespace tokinoe;

namespace {

std::string DumpJson(const TSchedule& schedule)
{
    return cli::WriteScheduleJson(schedule, -1, [](const std::string& cp932, int, const std::string&) {
        return Utf8FromCp932(cp932);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TSchedule schedule;
    try {
        cli::ReadScheduleJson(in, "input.json", schedule);
    } catch (const cli::TUsageError&) {
        return 0;
    }

    std::istringstream dumped(DumpJson(schedule));
    TSchedule again;
    cli::ReadScheduleJson(dumped, "dump.json", again);
    if (again.RunMode != schedule.RunMode || again.CpuCheck != schedule.CpuCheck)
        __builtin_trap();
    for (int i = 0; i < EntryCount; ++i)
        if (!SameEntry(again.Entries[i], schedule.Entries[i]))
            __builtin_trap();
    return 0;
}
