// What the changer asks of the system itself rather than of a toolkit: the
// clock, the processor counters, the wallpaper, the shell, the log-on entry
// and where its own programs are. The default calls the platform layer;
// tests hand TChanger a replacement that records and answers as told.
#pragma once

#include "platform/CpuLoad.h"
#include "platform/LocalClock.h"
#include "platform/Result.h"
#include "platform/Wallpaper.h"

#include <string>

namespace tokinoe {

class TSystemCalls {
public:
    virtual ~TSystemCalls() = default;

    virtual platform::TLocalTime Clock();
    // One reading of the processor counters; false when they cannot be read.
    virtual bool SampleCpu(platform::TCpuSample& sample);
    // Whether the session has a way to set the wallpaper; if not, why.
    virtual platform::TResult CanSetWallpaper();
    virtual platform::TResult SetWallpaper(const platform::TWallpaper& wallpaper);
    virtual platform::TResult OpenAsShell(const std::string& path);
    virtual platform::TResult RegisterAutostart(const std::string& itemName,
                                                const std::string& command);
    // What starts the running changer, for the log-on entry: the installed
    // command when one leads to it, else its own file.
    virtual std::string LaunchCommand();
    // The editor's file name in the changer's folder.
    virtual std::string EditorFileName();

private:
    // Made at the first reading: the counters' source stays open between
    // readings.
    platform::TCpuSampler Sampler_;
};

}  // namespace tokinoe
