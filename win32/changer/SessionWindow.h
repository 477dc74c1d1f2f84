// A hidden top-level window that hears what Windows tells every top-level
// window about the session and the machine: that the log-on ends, that the
// machine woke from sleep, that the clock was set. It has to be a top-level
// window: a message-only window is left out of those broadcasts.
#pragma once

#include <cstdint>
#include <functional>
#include <windows.h>

namespace tokinoe {

class TSessionWindow {
public:
    struct THandlers {
        // The log-on ends now (WM_ENDSESSION after every program agreed).
        // Whatever the program must do before it ends is done before this
        // returns: the system may end the process at any moment after.
        std::function<void()> SessionEnding;
        // The machine woke from sleep or hibernation.
        std::function<void()> Resumed;
        // The wall clock was set and moved by more than a minute against
        // the time since boot.
        std::function<void()> ClockJumped;
    };
    // The wall clock minus the time since boot, in milliseconds: a set clock
    // shows as a change of this difference.
    using TClockOffset = std::function<std::int64_t()>;

    static constexpr const wchar_t* ClassName = L"TokinoeSessionWindow";
    static constexpr std::int64_t JumpThresholdMs = 60 * 1000;

    // Creates the window on the calling thread, whose message loop then
    // delivers the messages. Throws std::system_error when the window cannot
    // be made.
    explicit TSessionWindow(THandlers handlers, TClockOffset offset = SystemClockOffset);
    ~TSessionWindow();
    TSessionWindow(const TSessionWindow&) = delete;
    TSessionWindow& operator=(const TSessionWindow&) = delete;

    HWND Handle() const { return Window_; }

    static std::int64_t SystemClockOffset();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    THandlers Handlers_;
    TClockOffset Offset_;
    std::int64_t LastOffset_ = 0;
    HWND Window_ = nullptr;
};

}  // namespace tokinoe
