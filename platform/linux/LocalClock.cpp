#include "../LocalClock.h"

#include <ctime>
#include <sys/time.h>

namespace tokinoe::platform {

TLocalTime LocalNow()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const time_t seconds = tv.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(tv.tv_usec / 1000),
            local.tm_yday + 1};
}

}  // namespace tokinoe::platform
