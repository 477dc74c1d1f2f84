// The schedule file as it may lie on disk, then the matcher at a few moments.
//
// The whole input is the data file (the loader reads its first 153,602 bytes;
// a shorter file fills only the start of the state). The moments come from the
// input's last bytes, so any WallPaper.dat is a seed as it is.
#include "Scratch.h"
#include "core/CivilDate.h"
#include "core/Schedule.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>

using namespace tokinoe;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Relative picture paths of folder entries resolve against the working
    // folder: give them a few pictures (the rotation only lists names) to
    // turn through.
    std::filesystem::current_path(fuzz::ScratchFolder());
    for (const char* name : {"a.bmp", "B.BMP", "c.jpg", "d.JPEG", "e.png"})
        fuzz::WriteScratch(name, nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = fuzz::WriteScratch(ScheduleFileName, data, size);
    TToday today{2000, 1};
    TSchedule schedule = TSchedule::ForDataFile(file, [&today] { return today; });
    schedule.LoadSchedule();

    FuzzedDataProvider moments(data, size);
    for (int i = 0; i < 4; ++i) {
        const int year = moments.ConsumeIntegralInRange(1, 9999);
        const int month = moments.ConsumeIntegralInRange(1, 12);
        const int day = moments.ConsumeIntegralInRange(1, DaysInMonth(year, month));
        const int hour = moments.ConsumeIntegralInRange(0, 23);
        const int minute = moments.ConsumeIntegralInRange(0, 59);
        today = {year, DayOfYear(year, month, day)};
        const std::int32_t found = schedule.FindEntryAt({year, month, day, hour, minute});
        // Only an active entry can be chosen.
        if (found < -1 || found >= EntryCount || (found >= 0 && schedule.Entries[found].Active != 1))
            __builtin_trap();
    }

    // What is saved reads back field for field; a damaged file is kept, as
    // it was, before the save replaces it.
    const bool damaged = !schedule.LoadNotices().empty();
    schedule.SaveSchedule();
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchFolder())) {
        if (entry.path().filename().string().rfind(std::string(ScheduleFileName) + ".damaged-", 0) != 0)
            continue;
        if (entry.file_size() != size)
            __builtin_trap();
        ++kept;
        std::filesystem::remove(entry.path());
    }
    if (kept != (damaged ? 1 : 0))
        __builtin_trap();
    TSchedule reread = TSchedule::ForDataFile(file);
    if (!reread.LoadSchedule() || reread.RunMode != schedule.RunMode ||
        reread.CpuCheck != schedule.CpuCheck)
        __builtin_trap();
    for (int i = 0; i < EntryCount; ++i)
        if (!SameEntry(reread.Entries[i], schedule.Entries[i]))
            __builtin_trap();
    return 0;
}
