// The year preview's stepping without a window: the moment of each
// position, the step buttons' bounds, and the entry found at a moment.
#include "tests/support/TempDir.h"

#include "editor/Preview.h"

#include <gtest/gtest.h>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

TEST(PreviewMoment, FirstAndLastPositionOfCommonAndLeapYears)
{
    struct TCase { int Position, Year; const char* Text; };
    const TCase cases[] = {
        {0, 2026, "1月1日 木曜 0:0"},
        {105119, 2026, "12月31日 木曜 23:55"},
        {105119, 2024, "12月30日 月曜 23:55"},
        {59 * 288 + 9 * 12 + 1, 2024, "2月29日 木曜 9:5"},
        {59 * 288, 2026, "3月1日 日曜 0:0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MomentText(MomentAt(c.Position, c.Year)), c.Text) << c.Position;
}

TEST(PreviewStep, AStepThatWouldLeaveTheYearStaysPut)
{
    struct TCase { int From; TPreviewStep Step; int To; };
    const TCase cases[] = {
        {0, DayBack, 0},
        {287, DayBack, 287},
        {288, DayBack, 0},
        {11, HourBack, 11},
        {12, HourBack, 0},
        {PreviewLastPosition - 11, HourForward, PreviewLastPosition - 11},
        {PreviewLastPosition - 12, HourForward, PreviewLastPosition},
        {PreviewLastPosition - 287, DayForward, PreviewLastPosition - 287},
        {PreviewLastPosition - 288, DayForward, PreviewLastPosition},
        {1000, DayForward, 1288},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Stepped(c.From, c.Step), c.To) << c.From << " by " << c.Step;
}

// The weekday the matcher gets is the moment's own: an entry for Thursday
// 29 February at 9:05 is found at that step of 2024, not a step later, and
// not at the same step of 2028, when that day is a Tuesday.
TEST(PreviewEntry, TheMatcherSeesTheMomentsDateWeekdayAndTime)
{
    TempDir dir;
    TSchedule schedule = TSchedule::InFolder(dir.Folder(), [] { return TToday{2024, 60}; });
    for (TWallEntry& e : schedule.Entries)
        ClearEntry(e);
    TWallEntry& e = schedule.Entries[7];
    e.Months = 1U << 1;
    e.Days = 1U << 28;
    e.Weekdays = 1U << 4;
    e.Hours = 1U << 9;
    e.Minutes = 1U << 1;
    schedule.UpdateActiveFlags();
    const int position = 59 * 288 + 9 * 12 + 1;
    EXPECT_EQ(MomentText(MomentAt(position, 2028)), "2月29日 火曜 9:5");
    EXPECT_EQ(EntryAt(schedule, position, 2028), -1);
    EXPECT_EQ(EntryAt(schedule, position + 1, 2024), -1);
    EXPECT_EQ(EntryAt(schedule, position, 2024), 7);
}

}  // namespace
