// A moment of the calendar as the matcher sees it: a date and a time of day
// to the minute, on the proleptic Gregorian calendar.
#pragma once

#include "core/CivilDate.h"

namespace tokinoe {

struct TMoment {
    int Year;
    int Month;   // 1..12
    int Day;     // 1..31
    int Hour;    // 0..23
    int Minute;  // 0..59

    // 0 = Sunday .. 6 = Saturday.
    constexpr int Weekday() const { return WeekdayOf(Year, Month, Day); }
};

}  // namespace tokinoe
