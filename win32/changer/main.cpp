// Tokinoe.exe: the resident wallpaper changer for Windows. No window, an
// icon in the notification area, a change at every five-minute boundary.
#include "changer/ChangerHost.h"
#include "changer/InstanceClaim.h"
#include "core/Schedule.h"
#include "picture/Resample.h"
#include "platform/windows/Text.h"
#include "win32/changer/MainWindow.h"
#include "win32/changer/SessionWindow.h"
#include "win32/common/WicPicture.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

void Warn(const char* text)
{
    std::fprintf(stderr, "Tokinoe: %s\n", text);
    std::fflush(stderr);
}

void Box(const std::string& text, UINT icon)
{
    MessageBoxW(nullptr, tokinoe::platform::WideFromUtf8(text).c_str(),
                tokinoe::platform::WideFromUtf8(tokinoe::ApplicationTitle).c_str(), MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    using namespace tokinoe;

    platform::TSingleInstance instance_marker;
    const TInstanceClaim claim = ClaimSingleInstance(instance_marker);
    if (!claim.Run)
        return 0;  // another changer runs; it is not told

    // The shell's shortcut object (the log-on entry) and the picture
    // decoders want COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterWicDecoders();
    // The changer idles for minutes between changes: a worker thread would
    // leave its stack behind it (Wine frees one only when the next thread
    // ends), which weighs more than the resampling it shares saves.
    LimitResampleThreads(1);

    try {
        TMainWindow form(TSchedule::ForThisProgram(), instance);
        TSessionWindow session({
            .SessionEnding = [&form] { form.Changer().SessionEnding(); },
            .Resumed = [&form] { form.Changer().ClockResumed(); },
            .ClockJumped = [&form] { form.Changer().ClockResumed(); },
        });
        form.FormCreate(claim.MarkerFailure);
        int code = 0;
        if (!form.Changer().Closed())
            code = form.Run();
        if (SUCCEEDED(com))
            CoUninitialize();
        return code;
    } catch (const std::exception& e) {
        // The window itself could not be made: nothing can run.
        Warn(e.what());
        Box(std::string("ときのえ を起動できませんでした。\n\n") + e.what(), MB_ICONERROR);
        return 1;
    }
}
