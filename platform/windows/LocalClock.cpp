#include "../LocalClock.h"

#include <windows.h>

namespace tokinoe::platform {

TLocalTime LocalNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int y = st.wYear;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int doy = before[st.wMonth - 1] + st.wDay + (leap && st.wMonth > 2 ? 1 : 0);
    return {y, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond,
            st.wMilliseconds, doy};
}

}  // namespace tokinoe::platform
