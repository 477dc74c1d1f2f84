// Proleptic Gregorian calendar arithmetic on plain numbers.
#pragma once

#include <cstdint>

namespace tokinoe {

constexpr bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of `month` (1..12) in `year`; 0 for a month outside 1..12.
constexpr int DaysInMonth(int year, int month)
{
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

constexpr bool IsValidDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// 1 for 1 January up to 365 or 366.
constexpr int DayOfYear(int year, int month, int day)
{
    int n = day;
    for (int m = 1; m < month; ++m)
        n += DaysInMonth(year, m);
    return n;
}

// Days since 1970-01-01 (negative before it).
constexpr std::int64_t DaysFromCivil(int year, int month, int day)
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct TCivilDate {
    int Year;
    int Month;
    int Day;
};

constexpr TCivilDate CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

// 0 = Sunday .. 6 = Saturday.
constexpr int WeekdayOf(int year, int month, int day)
{
    const std::int64_t z = DaysFromCivil(year, month, day);
    return static_cast<int>((z % 7 + 11) % 7);
}

// The weekdays' one-character names, Sunday first, as the calendar heads its
// columns and the editor names them.
inline constexpr const char* WeekdayNames[7] = {"日", "月", "火", "水", "木", "金", "土"};

static_assert(WeekdayOf(1970, 1, 1) == 4);
static_assert(WeekdayOf(2009, 2, 1) == 0);
static_assert(WeekdayOf(2008, 8, 1) == 5);
static_assert(CivilFromDays(DaysFromCivil(2024, 2, 29)).Day == 29);

}  // namespace tokinoe
