// The system's local wall-clock time.
#pragma once

namespace tokinoe::platform {

struct TLocalTime {
    int Year;
    int Month;      // 1..12
    int Day;        // 1..31
    int Weekday;    // 0 = Sunday .. 6 = Saturday
    int Hour;       // 0..23
    int Minute;     // 0..59
    int Second;     // 0..60
    int Millisecond;
    int DayOfYear;  // 1..366
};

TLocalTime LocalNow();

}  // namespace tokinoe::platform
