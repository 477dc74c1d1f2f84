/*
 * Picks the schedule entry that rules a given moment and tells whether the wallpaper has to be
 * made anew. Each active entry's masks are tested against the moment's bits, and the most specific
 * match wins. LastEntry and LastDayKey carry the previous outcome from call to call, so an
 * unchanged winner gives -1, just as no match does. Entries that rotate through a folder may then
 * advance to another picture.
 */
#include "core/CivilDate.h"
#include "platform/Cp932.h"
#include "core/Schedule.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace tokinoe {

namespace {

void CheckRange(const char* name, unsigned value, unsigned low, unsigned high)
{
    if (value < low || value > high)
        throw std::out_of_range(std::string("範囲チェックエラー: ") + name + " = " +
                                std::to_string(value) + "（" + std::to_string(low) + "～" +
                                std::to_string(high) + "）");
}

// The value of the deciding time unit for a specificity level.
std::uint8_t UnitValue(int level, std::uint16_t month, std::uint16_t day, std::uint16_t weekday,
                       std::uint16_t hour, std::uint16_t minute)
{
    // Levels are the positions in FindEntry's mask list plus one, so the two orders must stay in
    // step.
    switch (level) {
    case 1: return static_cast<std::uint8_t>(month);
    case 2: return static_cast<std::uint8_t>(weekday);
    case 3: return static_cast<std::uint8_t>(day);
    case 4: return static_cast<std::uint8_t>(hour);
    default: return static_cast<std::uint8_t>(minute);
    }
}

}  // namespace

std::int32_t TSchedule::FindEntryAt(const TMoment& m)
{
    // A value outside the matcher's ranges wraps to one far outside them, so
    // FindEntry still refuses it.
    return FindEntry(static_cast<std::uint16_t>(m.Month), static_cast<std::uint16_t>(m.Day),
                     static_cast<std::uint16_t>(m.Weekday()), static_cast<std::uint16_t>(m.Hour),
                     static_cast<std::uint16_t>(m.Minute));
}

std::int32_t TSchedule::FindEntry(std::uint16_t month, std::uint16_t day, std::uint16_t weekday,
                                  std::uint16_t hour, std::uint16_t minute)
{
    // Checked before the shifts below: a month or day of 0 would give a negative shift count.
    CheckRange("Month", month, 1, 12);
    CheckRange("Day", day, 1, 31);
    CheckRange("Weekday", weekday, 0, 6);
    CheckRange("Hour", hour, 0, 23);
    CheckRange("Minute", minute, 0, 59);

    const TToday today = Clock_();
    const std::uint32_t monthBit = 1u << (month - 1);
    const std::uint32_t weekdayBit = 1u << weekday;
    std::uint32_t dayBits = 1u << (day - 1);
    // The last day of a month also answers to the tick for 31: April 30 sets bits 29 and 30.
    if (day == DaysInMonth(today.Year, month))
        dayBits |= 1u << 30;
    const std::uint32_t hourBit = 1u << hour;
    // One bit stands for five minutes: 0 to 4 give bit 0, 55 to 59 give bit 11.
    const std::uint32_t minuteBit = 1u << (minute / 5);

    int best = -1;
    int bestLevel = 0;
    int bestCount = 0;
    for (int i = 0; i < EntryCount; ++i) {
        const TWallEntry& e = Entries[i];
        if (e.Active != 1)
            continue;
        // Coarse to fine; a mask of 0 accepts every moment.
        const std::uint32_t masks[5] = {e.Months, e.Weekdays, e.Days, e.Hours, e.Minutes};
        const std::uint32_t tests[5] = {monthBit, weekdayBit, dayBits, hourBit, minuteBit};
        int level = 0;
        int count = 0;
        bool accepted = true;
        for (int m = 0; m < 5 && accepted; ++m) {
            if (masks[m] == 0)
                continue;
            if ((masks[m] & tests[m]) == 0) {
                accepted = false;
            } else {
                // Ends as the finest mask set: Months with Hours gives level 4, count 2, which
                // beats Days alone but loses to Minutes alone.
                level = m + 1;
                ++count;
            }
        }
        if (!accepted)
            continue;
        // Strict comparisons leave a tie with the earlier entry, and keep an entry without masks,
        // at level 0, from winning.
        if (level > bestLevel || (level == bestLevel && count > bestCount)) {
            best = i;
            bestLevel = level;
            bestCount = count;
        }
    }
    if (best < 0)
        return -1;

    std::int32_t result = -1;
    const TWallEntry& chosen = Entries[best];
    if (!SameEntry(LastEntry, chosen)) {
        LastEntry = chosen;
        LastDayKey = DayKey();
        result = best;
    } else if (LastEntry.CalendarOn == 1 && DayKey() != LastDayKey) {
        LastDayKey = DayKey();
        result = best;
    }
    // Runs last because it reads LastEntry, and it can turn a -1 into the entry's index.
    if (LastEntry.ByFolder == 1)
        FolderStep(best, bestLevel, month, day, weekday, hour, minute, result);
    return result;
}

void TSchedule::FolderStep(int best, int level, std::uint16_t month, std::uint16_t day,
                           std::uint16_t weekday, std::uint16_t hour, std::uint16_t minute,
                           std::int32_t& result)
{
    const std::uint8_t v = UnitValue(level, month, day, weekday, hour, minute);
    // One step per value of the deciding unit: with hours deciding, 9:00 to 9:59 all give 9.
    if (v == LastEntry.LastTurn)
        return;
    TWallEntry& e = Entries[best];
    const std::string current = Utf8FromCp932(LastEntry.ImagePath.Bytes());
    const std::string next = NextFolderImage(current);
    // An unchanged path keeps its stored bytes, even ones that do not decode.
    if (next != current)
        e.ImagePath.Assign(Cp932FromUtf8(next));
    else
        e.ImagePath = LastEntry.ImagePath;
    // Recorded even when the picture stays the same, so the folder is not searched again within
    // this unit. LastEntry takes the updated entry, or the next call would see a change.
    e.LastTurn = v;
    LastEntry = e;
    LastDayKey = DayKey();
    result = best;
}

}  // namespace tokinoe
