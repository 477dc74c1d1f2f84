// The JSON that `tokinoe-cli import` reads, turned into schedule state.
#pragma once

#include "core/Schedule.h"

#include <functional>
#include <istream>
#include <string>

namespace tokinoe::cli {

// Resets every entry of `schedule` to the default, then sets RunMode,
// CpuCheck and the fields of the entries that `in` lists. `source` names the
// input in messages. Bad input throws TUsageError naming the entry (1-based)
// and the field; the schedule is then partly filled and must not be saved.
void ReadScheduleJson(std::istream& in, const std::string& source, TSchedule& schedule);

// Turns a code page 932 field into UTF-8; `entry` is 1-based and `field`
// names it ("ImagePath", "OverlayA.Path").
using TDecodeField = std::function<std::string(const std::string& cp932, int entry, const std::string& field)>;

// The JSON that `dump` prints and `import` reads back: RunMode, CpuCheck
// and every field of the 100 entries; `indent` as nlohmann's dump takes it.
std::string WriteScheduleJson(const TSchedule& schedule, int indent, const TDecodeField& decode);

}  // namespace tokinoe::cli
