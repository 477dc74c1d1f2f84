// The JSON that `tokinoe-cli import` reads, turned into schedule state.
#pragma once

#include "shared/Schedule.h"

#include <istream>
#include <string>

namespace tokinoe::cli {

// Resets every entry of `schedule` to the default, then sets RunMode,
// CpuCheck and the fields of the entries that `in` lists. `source` names the
// input in messages. Bad input throws TUsageError naming the entry (1-based)
// and the field; the schedule is then partly filled and must not be saved.
void ReadScheduleJson(std::istream& in, const std::string& source, TSchedule& schedule);

}  // namespace tokinoe::cli
