#include "win32/changer/SessionWindow.h"

#include "win32/common/WindowOwner.h"

#include <system_error>

namespace tokinoe {

namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

std::int64_t TSessionWindow::SystemClockOffset()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / 10000 - static_cast<std::int64_t>(GetTickCount64());
}

TSessionWindow::TSessionWindow(THandlers handlers, TClockOffset offset)
    : Handlers_(std::move(handlers)), Offset_(std::move(offset))
{
    LastOffset_ = Offset_();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");
    // Never shown; the tool-window style keeps it out of the task bar and
    // Alt+Tab should anything ever show it.
    Window_ = CreateWindowExW(WS_EX_TOOLWINDOW, ClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (!Window_)
        Fail("CreateWindowExW");
}

TSessionWindow::~TSessionWindow()
{
    if (Window_) {
        SetWindowLongPtrW(Window_, GWLP_USERDATA, 0);
        DestroyWindow(Window_);
    }
}

LRESULT CALLBACK TSessionWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TSessionWindow>(window, message, lParam);
    if (self && self->Window_ == window)
        return self->OnMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TSessionWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        // The program never holds the log-on up. Its work is done once the
        // end is certain (WM_ENDSESSION): a log-off that another program
        // cancels leaves it running as it was.
        return TRUE;
    case WM_ENDSESSION:
        if (wParam && Handlers_.SessionEnding)
            Handlers_.SessionEnding();
        return 0;
    case WM_POWERBROADCAST:
        // Every resume brings the automatic one, whether or not a user is
        // there to bring the suspend one after it.
        if (wParam == PBT_APMRESUMEAUTOMATIC && Handlers_.Resumed)
            Handlers_.Resumed();
        return TRUE;
    case WM_TIMECHANGE: {
        const std::int64_t before = LastOffset_;
        LastOffset_ = Offset_();
        const std::int64_t moved = LastOffset_ - before;
        if ((moved > JumpThresholdMs || moved < -JumpThresholdMs) && Handlers_.ClockJumped)
            Handlers_.ClockJumped();
        return 0;
    }
    default:
        return DefWindowProcW(Window_, message, wParam, lParam);
    }
}

}  // namespace tokinoe
