#include "editor/Preview.h"

namespace tokinoe::editor {

TMoment MomentAt(int position, int year)
{
    const TCivilDate date = CivilFromDays(DaysFromCivil(year, 1, 1) + position / 288);
    return {date.Year, date.Month, date.Day, (position / 12) % 24, (position % 12) * 5};
}

std::string MomentText(const TMoment& m)
{
    return std::to_string(m.Month) + "月" + std::to_string(m.Day) + "日 " + WeekdayNames[m.Weekday()] + "曜 " +
           std::to_string(m.Hour) + ":" + std::to_string(m.Minute);
}

int Stepped(int position, TPreviewStep step)
{
    const int next = position + step;
    return next < 0 || next > PreviewLastPosition ? position : next;
}

std::int32_t EntryAt(TSchedule& schedule, int position, int year)
{
    return schedule.FindEntryAt(MomentAt(position, year));
}

}  // namespace tokinoe::editor
