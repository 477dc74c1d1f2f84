/*
 * Forwards each request to the platform layer and hands its answer back unchanged; the processor
 * sampler is the only state kept between calls.
 */
#include "changer/SystemCalls.h"

#include "platform/Autostart.h"
#include "platform/ExecutableFolder.h"
#include "platform/ShellOpen.h"

namespace tokinoe {

platform::TLocalTime TSystemCalls::Clock()
{
    return platform::LocalNow();
}

bool TSystemCalls::SampleCpu(platform::TCpuSample& sample)
{
    // An empty sampler is not remembered as a failure: the next reading asks the platform for one
    // again.
    if (!Sampler_)
        Sampler_ = platform::SystemCpuSampler();
    // An empty sampler is never called; it gives false, just as a failed reading does.
    return Sampler_ && Sampler_(sample);
}

platform::TResult TSystemCalls::CanSetWallpaper()
{
    return platform::CanSetWallpaper();
}

platform::TResult TSystemCalls::SetWallpaper(const platform::TWallpaper& wallpaper)
{
    return platform::SetWallpaper(wallpaper);
}

platform::TResult TSystemCalls::OpenAsShell(const std::string& path)
{
    return platform::OpenAsShell(path);
}

platform::TResult TSystemCalls::RegisterAutostart(const std::string& itemName,
                                                  const std::string& command)
{
    return platform::RegisterAutostart(itemName, command);
}

std::string TSystemCalls::LaunchCommand()
{
    // The executable's path is looked up afresh at each call, while the installed command is fixed
    // at build time.
    return platform::LaunchCommand(platform::ExecutablePath(), TOKINOE_INSTALLED_COMMAND);
}

std::string TSystemCalls::EditorFileName()
{
    return TOKINOE_EDITOR_FILE_NAME;
}

}  // namespace tokinoe
