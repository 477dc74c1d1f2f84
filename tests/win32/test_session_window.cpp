// The changer's session window under the messages Windows sends to every
// top-level window: sent directly, broadcast by another process, and sent
// by Wine's own session end (wineboot --end-session).
#include "WindowsTestSupport.h"
#include "win32/changer/SessionWindow.h"

#include <fstream>

using namespace tokinoe;
using namespace tokinoe::test;

namespace {

struct Counts {
    int Ending = 0;
    int Resumed = 0;
    int Jumped = 0;
};

TSessionWindow::THandlers CountInto(Counts& counts)
{
    TSessionWindow::THandlers h;
    h.SessionEnding = [&counts] { ++counts.Ending; };
    h.Resumed = [&counts] { ++counts.Resumed; };
    h.ClockJumped = [&counts] { ++counts.Jumped; };
    return h;
}

// Delivers the messages of this thread until `done` or the time is up.
template <class Done>
bool PumpUntil(Done done, DWORD ms = 15000)
{
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Child: broadcasts a resume to every top-level window, as the system does.
int BroadcastResume(const std::vector<std::wstring>&)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0,
                               SMTO_ABORTIFHUNG, 10000, &result)
               ? 0
               : 1;
}

// Child: holds a session window and pumps its messages. Writes "ending" into
// the file named by its argument when the session ends, and ends then.
int HoldSessionWindow(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 64;
    bool ended = false;
    TSessionWindow::THandlers h;
    h.SessionEnding = [&] {
        std::ofstream(args[0].c_str()) << "ending";
        ended = true;
    };
    TSessionWindow window(h);
    return PumpUntil([&] { return ended; }, 30000) ? 0 : 1;
}

}  // namespace

TEST(SessionWindow, IsAHiddenTopLevelWindow)
{
    Counts counts;
    TSessionWindow window(CountInto(counts));
    ASSERT_NE(window.Handle(), nullptr);
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    EXPECT_EQ(GetAncestor(window.Handle(), GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    // A second window of the same class in the same process is fine.
    Counts other;
    TSessionWindow second(CountInto(other));
    EXPECT_NE(second.Handle(), window.Handle());
}

TEST(SessionWindow, EndOfSessionOnlyWhenTheSystemEndsIt)
{
    Counts counts;
    TSessionWindow window(CountInto(counts));
    const HWND w = window.Handle();
    // The query is agreed to and changes nothing yet: another program may
    // still cancel the log-off.
    EXPECT_EQ(SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(SendMessageW(w, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF), 0);
    EXPECT_EQ(counts.Ending, 0);
    EXPECT_EQ(SendMessageW(w, WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(w, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(counts.Ending, 1);
    EXPECT_EQ(counts.Resumed + counts.Jumped, 0);
}

TEST(SessionWindow, ResumeFromTheAutomaticResumeOnly)
{
    Counts counts;
    TSessionWindow window(CountInto(counts));
    const HWND w = window.Handle();
    for (const WPARAM event : {WPARAM{PBT_APMSUSPEND}, WPARAM{PBT_APMPOWERSTATUSCHANGE},
                               WPARAM{PBT_APMRESUMESUSPEND}})
        EXPECT_EQ(SendMessageW(w, WM_POWERBROADCAST, event, 0), TRUE) << event;
    EXPECT_EQ(counts.Resumed, 0);
    EXPECT_EQ(SendMessageW(w, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
    EXPECT_EQ(counts.Resumed, 1);
    EXPECT_EQ(counts.Ending + counts.Jumped, 0);
}

TEST(SessionWindow, ASetClockCountsWhenItMovedMoreThanAMinute)
{
    Counts counts;
    std::int64_t offset = 1'000'000;
    TSessionWindow window(CountInto(counts), [&offset] { return offset; });
    const HWND w = window.Handle();
    const struct {
        std::int64_t Move;
        int Jumps;  // after the message
    } steps[] = {
        {0, 0},                 // a time-zone change: the clock did not move
        {59'000, 0},            // a sync within the minute
        {1'000, 0},             // measured from the last message, not the start
        {60'001, 1},
        {-3'600'000, 2},        // set back an hour
        {-60'000, 2},           // exactly a minute is no jump
    };
    for (const auto& step : steps) {
        offset += step.Move;
        SendMessageW(w, WM_TIMECHANGE, 0, 0);
        EXPECT_EQ(counts.Jumped, step.Jumps) << step.Move;
    }
    EXPECT_EQ(counts.Ending + counts.Resumed, 0);
}

// HWND_BROADCAST reaches top-level windows only: the one the system uses.
TEST(SessionWindow, HearsAResumeBroadcastByAnotherProcess)
{
    Counts counts;
    TSessionWindow window(CountInto(counts));
    TChild child = StartSelf(L"broadcast-resume");
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(PumpUntil([&] { return (code = child.Wait(0)) != STILL_ACTIVE; }));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(counts.Resumed, 1);
}

// Wine's own end of the session sends the query and the end to every
// top-level window of the prefix, as Windows does at log-off.
TEST(SessionWindow, WineEndingTheSessionReachesAnotherProcess)
{
    wchar_t marker[MAX_PATH];
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"ses", 0, marker);
    DeleteFileW(marker);
    TChild holder = StartSelf(L"hold-session-window", {marker});
    // Wait for its window before the session ends.
    for (int i = 0; i < 300 && !FindWindowW(TSessionWindow::ClassName, nullptr); ++i)
        Sleep(50);
    ASSERT_NE(FindWindowW(TSessionWindow::ClassName, nullptr), nullptr);

    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    TChild wineboot = StartProgram(std::wstring(system) + L"\\wineboot.exe", {L"--end-session"});
    EXPECT_NE(wineboot.Wait(30000), STILL_ACTIVE);
    EXPECT_EQ(holder.Wait(30000), 0u);
    std::ifstream in(marker);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "ending");
    DeleteFileW(marker);
}

int main(int argc, char** argv)
{
    return RunTestsOrChild(argc, argv,
                           {{L"broadcast-resume", BroadcastResume},
                            {L"hold-session-window", HoldSessionWindow}});
}
