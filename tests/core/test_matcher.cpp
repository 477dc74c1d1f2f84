/*
 * Checks which entry TSchedule::FindEntry picks for a given month, day, weekday, hour and minute,
 * and when it answers -1 instead. The masks are matched against the arguments, while the year and
 * the day key come from the clock that Fixture supplies. A returned entry is remembered in
 * LastEntry and LastDayKey, and later calls compare with them, so tests either start from a fresh
 * Fixture or build on the earlier calls on purpose.
 */
#include "core/DataUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tokinoe;

namespace {

// A schedule whose real clock the test sets.
struct Fixture {
    TToday Today{2026, 100};
    // The lambda reads Today at each call, so a test can move the clock after construction. It
    // holds this fixture's address, so a copied Fixture would still read the original's clock.
    TSchedule S = TSchedule::InFolder("/nonexistent/", [this] { return Today; });
    Fixture()
    {
        for (TWallEntry& e : S.Entries)
            e = DefaultEntry();
        S.LastEntry = DefaultEntry();
    }
    TWallEntry& Entry(int i, std::function<void(TWallEntry&)> set)
    {
        TWallEntry& e = S.Entries[i];
        set(e);
        // Computed after `set`, so an Active value assigned inside `set` is lost. A test that
        // needs an odd value assigns it through the returned reference.
        e.Active = ComputeActive(e);
        return e;
    }
};

constexpr std::uint16_t Monday = 1;

}  // namespace

// Monday 10:20 on 13 April 2026 (day 13 of a 30-day month).
TEST(FindEntry, MostSpecificEntryWins)
{
    struct Case {
        const char* Name;
        std::function<void(Fixture&)> Setup;
        int Winner;
    };
    // Months and days count from 1 but their bits from 0: April is bit 3 and the 13th is bit 12.
    // Hours and weekdays use their number as the bit, and minute 20 is bit 20 / 5 = 4.
    const Case cases[] = {
        {"count breaks a level tie",
         [](Fixture& f) {
             f.Entry(3, [](TWallEntry& e) { e.Hours = 1u << 10; });
             f.Entry(7, [](TWallEntry& e) { e.Weekdays = 1u << Monday; e.Hours = 1u << 10; });
         },
         7},
        {"finer unit beats more units",
         [](Fixture& f) {
             f.Entry(2, [](TWallEntry& e) {
                 // Four matching masks, the finest of them hours, still lose to the single minute
                 // mask of entry 9.
                 e.Months = 1u << 3; e.Days = 1u << 12; e.Weekdays = 1u << Monday; e.Hours = 1u << 10;
             });
             f.Entry(9, [](TWallEntry& e) { e.Minutes = 1u << 4; });
         },
         9},
        {"days rank above weekdays",
         [](Fixture& f) {
             f.Entry(4, [](TWallEntry& e) { e.Weekdays = 1u << Monday; });
             f.Entry(6, [](TWallEntry& e) { e.Days = 1u << 12; });
         },
         6},
        {"lowest index among equals",
         [](Fixture& f) {
             f.Entry(8, [](TWallEntry& e) { e.Hours = 1u << 10; e.Months = 1u << 3; });
             f.Entry(5, [](TWallEntry& e) { e.Hours = 1u << 10; e.Months = 1u << 3; });
         },
         5},
        {"one failing mask rejects the entry",
         [](Fixture& f) {
             // The minute matches and would outrank entry 2, but the weekday mask holds only bit
             // 2, not Monday's bit 1.
             f.Entry(1, [](TWallEntry& e) { e.Minutes = 1u << 4; e.Weekdays = 1u << 2; });
             f.Entry(2, [](TWallEntry& e) { e.Months = 1u << 3; });
         },
         2},
        {"minute 20 is slot 4",
         [](Fixture& f) { f.Entry(0, [](TWallEntry& e) { e.Minutes = 1u << 5; }); },
         -1},
        {"Active 2 is inactive",
         [](Fixture& f) {
             f.Entry(0, [](TWallEntry& e) { e.Hours = 1u << 10; }).Active = 2;
         },
         -1},
        {"empty masks never win even when active",
         [](Fixture& f) { f.S.Entries[0].Active = 1; },
         -1},
    };
    for (const Case& c : cases) {
        // A fresh schedule for each case, because the last winner would otherwise be suppressed as
        // a repeat.
        Fixture f;
        // 13 April 2026 is day 31 + 28 + 31 + 13 = 103.
        f.Today = {2026, 103};
        c.Setup(f);
        EXPECT_EQ(f.S.FindEntry(4, 13, Monday, 10, 20), c.Winner) << c.Name;
    }
}

TEST(FindEntry, MinuteSlotsAreFiveMinutesWide)
{
    Fixture f;
    f.Entry(0, [](TWallEntry& e) { e.Minutes = 1u << 1; });
    EXPECT_EQ(f.S.FindEntry(1, 1, 0, 0, 7), 0);
    // Forgets the entry just shown, so the -1 below comes from minute 10 falling in slot 2 and not
    // from repeat suppression.
    f.S.LastEntry = DefaultEntry();
    EXPECT_EQ(f.S.FindEntry(1, 1, 0, 0, 10), -1);
}

// The last day of the month is decided with the year of the real clock.
TEST(FindEntry, MonthEndFollowsTheRealYear)
{
    struct Case {
        int Year;
        std::uint16_t Month, Day;
        std::uint32_t Days;
        bool Matches;
    };
    const std::uint32_t monthEnd = 1u << 30;
    // Bit 30 stands for the last day of the month, whatever its number. 30 April therefore matches
    // both bit 29 and bit 30, while 30 May matches bit 29 alone.
    const Case cases[] = {
        {2026, 2, 28, monthEnd, true},        // non-leap February
        {2026, 2, 28, 1u << 27, true},
        {2024, 2, 28, monthEnd, false},       // leap year: the 29th is the end
        {2024, 2, 29, monthEnd, true},
        {1900, 2, 28, monthEnd, true},        // divisible by 100
        {2000, 2, 28, monthEnd, false},       // divisible by 400
        {2026, 4, 30, monthEnd, true},
        {2026, 4, 30, 1u << 29, true},
        {2026, 5, 30, monthEnd, false},
        {2026, 5, 30, 1u << 29, true},
        {2026, 5, 31, monthEnd, true},        // the 31st is bit 30 alone
        {2026, 5, 31, 0x3FFFFFFF, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Only the year matters here. The day of the year stays 1 and need not agree with the date
        // passed in.
        f.Today = {c.Year, 1};
        f.Entry(0, [&](TWallEntry& e) { e.Days = c.Days; });
        EXPECT_EQ(f.S.FindEntry(c.Month, c.Day, 0, 12, 0), c.Matches ? 0 : -1)
            << c.Year << "-" << c.Month << "-" << c.Day << " mask " << std::hex << c.Days;
    }
}

TEST(FindEntry, RepeatsAreSuppressedUntilTheEntryChanges)
{
    Fixture f;
    f.Entry(4, [](TWallEntry& e) { e.Hours = 0xFFFFFF; });
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 0), 4);
    EXPECT_TRUE(SameEntry(f.S.LastEntry, f.S.Entries[4]));
    EXPECT_EQ(f.S.LastDayKey, 100);
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 5), -1);

    // Editing any compared field makes it new again.
    f.S.Entries[4].CaptionText.Assign("hello");
    // This call also stores the edited record in LastEntry, which the next step compares against.
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 10), 4);

    // The same record at another index counts as already shown.
    f.S.Entries[2] = f.S.Entries[4];
    // Entry 2 now wins the tie by its lower index, but its fields equal LastEntry, so there is
    // nothing new to show.
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 15), -1);

    // No match: -1 and nothing changes.
    TSchedule before = f.S;
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 15), -1);
    f.S.Entries[2] = DefaultEntry();
    f.S.Entries[4] = DefaultEntry();
    // A new clock day with no matching entry, to show that LastDayKey is stored only together with
    // a winner.
    f.Today.DayOfYear = 200;
    EXPECT_EQ(f.S.FindEntry(6, 1, 1, 10, 20), -1);
    EXPECT_TRUE(SameEntry(f.S.LastEntry, before.LastEntry));
    EXPECT_EQ(f.S.LastDayKey, 100);
}

TEST(FindEntry, CalendarEntryRedrawsOnceAtTheFirstCallOfANewDay)
{
    Fixture f;
    f.Entry(0, [](TWallEntry& e) { e.Months = 0xFFF; e.CalendarOn = 1; });
    f.Today.DayOfYear = 31;
    EXPECT_EQ(f.S.FindEntry(1, 31, 6, 23, 55), 0);
    EXPECT_EQ(f.S.FindEntry(1, 31, 6, 23, 55), -1);
    f.Today.DayOfYear = 32;  // midnight passed on the real clock
    // The entry itself is unchanged. CalendarOn together with a day key of 32 against the stored
    // 31 is what lets it through.
    EXPECT_EQ(f.S.FindEntry(2, 1, 0, 0, 0), 0);
    EXPECT_EQ(f.S.LastDayKey, 32);
    EXPECT_EQ(f.S.FindEntry(2, 1, 0, 0, 5), -1);

    // The arguments alone do not make a new day (the preview's case).
    EXPECT_EQ(f.S.FindEntry(7, 20, 1, 9, 0), -1);

    // Without the calendar the new day is no reason to redraw.
    Fixture g;
    g.Entry(0, [](TWallEntry& e) { e.Months = 0xFFF; });
    EXPECT_EQ(g.S.FindEntry(1, 31, 6, 23, 55), 0);
    g.Today.DayOfYear = 101;
    EXPECT_EQ(g.S.FindEntry(2, 1, 0, 0, 0), -1);
}

TEST(FindEntry, ArgumentsOutsideTheirTablesRaiseRangeErrors)
{
    struct Case {
        std::uint16_t M, D, W, H, Mi;
    };
    // The rows take values just outside each range, and 65535 as the largest month the argument
    // type can hold.
    const Case cases[] = {{0, 1, 0, 0, 0},  {13, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 32, 0, 0, 0},
                          {1, 1, 7, 0, 0},  {1, 1, 0, 24, 0}, {1, 1, 0, 0, 60}, {65535, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        Fixture f;
        // Sets bits past December as well, so month 13 would find its bit 12 set and match if it
        // were not refused first. The other masks are empty, yet their arguments must be checked
        // too.
        f.Entry(0, [](TWallEntry& e) { e.Months = 0xFFFF; });
        EXPECT_THROW(f.S.FindEntry(c.M, c.D, c.W, c.H, c.Mi), std::out_of_range)
            << c.M << " " << c.D << " " << c.W << " " << c.H << " " << c.Mi;
        // The error has to come before any entry is recorded as shown.
        EXPECT_TRUE(SameEntry(f.S.LastEntry, DefaultEntry()));
    }
}

TEST(DayKey, ComesFromTheClockSeam)
{
    Fixture f;
    f.Today = {2024, 366};
    EXPECT_EQ(f.S.DayKey(), 366);
    EXPECT_EQ(DayOfYear(2024, 12, 31), 366);
    EXPECT_EQ(DayOfYear(2026, 12, 31), 365);
    // 31 + 28 + 1 = 60, as 2026 is not a leap year.
    EXPECT_EQ(DayOfYear(2026, 3, 1), 60);
}
