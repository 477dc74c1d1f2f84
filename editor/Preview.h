// The year preview's stepping: a position of its scroll bar is a
// five-minute step of the simulated year, from 1 January 0:00 on.
#pragma once

#include "core/Moment.h"
#include "core/Schedule.h"

#include <cstdint>
#include <string>

namespace tokinoe::editor {

// 365 days of 288 steps; a leap year's 31 December is left out.
inline constexpr int PreviewLastPosition = 365 * 288 - 1;  // 105119

// The step buttons: a day or an hour back or forward.
enum TPreviewStep : int { DayBack = -288, HourBack = -12, HourForward = 12, DayForward = 288 };

TMoment MomentAt(int position, int year);
// "1月1日 月曜 0:0": numbers without leading zeros.
std::string MomentText(const TMoment& moment);
// The position after `step`; a step that would leave the year stays put.
int Stepped(int position, TPreviewStep step);
// The entry the changer would draw at the moment, or -1 (see FindEntry).
std::int32_t EntryAt(TSchedule& schedule, int position, int year);

}  // namespace tokinoe::editor
