// TokinoeEditer.exe: the settings editor for Windows. One window over the
// 100 entries of the schedule; closing it saves the file, which the changer
// then reads.
#include "core/ErrorText.h"
#include "core/Schedule.h"
#include "editor/EditorTexts.h"
#include "platform/windows/Text.h"
#include "win32/common/WicPicture.h"
#include "win32/editor/SetWindow.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    using namespace tokinoe;
    using namespace tokinoe::editor;

    // The file dialogs and the picture decoders want COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterWicDecoders();
    int code = 0;
    try {
        TSchedule schedule = TSchedule::ForThisProgram();
        TSetWindow window(instance, schedule);
        ShowWindow(window.Handle(), show == SW_HIDE ? SW_SHOWNORMAL : show);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab and the arrow keys move between the controls.
            const HWND top = GetAncestor(message.hwnd, GA_ROOT);
            if (top && IsDialogMessageW(top, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        code = static_cast<int>(message.wParam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
        MessageBoxW(nullptr, platform::WideFromUtf8(JapaneseErrorText(e)).c_str(),
                    platform::WideFromUtf8(AppTitle).c_str(), MB_OK | MB_ICONERROR);
        code = 1;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return code;
}
