// editor_watch.exe EDITOR [steps]: starts EDITOR (TokinoeEditer.exe, in its
// own folder) and times what it does, all on this process's clock:
//   shown MS PAINTED    CreateProcessW -> the main window visible, and -> it,
//                       the first and last thumbnails and LabelN painted
//   ready MS            -> the editor back in its message loop after showing
//                       (the first answer to a sent WM_NULL)
// With "steps", for a schedule whose entries 1 and 2 hold different
// pictures, it then has real clicks made through the X server: it prints
//   click X Y
// (screen coordinates of a control's centre) and waits, up to 20 s, for the
// press to arrive, then prints one line a step:
//   select TEXT DONE UP LAG PAINTED   Image1: LabelN shows entry 2
//   preview SHOWN DONE UP LAG PAINTED SpeedButtonTest: the preview visible
//   step-new TEXT DONE UP LAG PAINTED "one day forward" onto a day of the
//                       other entry (its picture decoded the first time)
//   step-cached TEXT DONE UP LAG PAINTED  once more, back onto a day of the
//                       entry the preview opened on (its picture cached)
// each of select and the steps followed by "text NAME TEXT", the label's
// new text (UTF-8), for the caller to check
// in ms from the press as Wine hands it on (a low-level mouse hook): TEXT to
// the label's new text; DONE to the first answer to a WM_NULL sent after it
// (the click's handler has returned); UP to the release; LAG from the
// "click" line to the press (the click tool's own start-up, for the
// record); PAINTED to the moment LabelN and the two panels (the preview's
// picture and label, for the preview's lines) have no update region left,
// i.e. the last of their WM_PAINTs has begun.
// Windows, texts and regions are polled about every millisecond; the last
// line, "poll-gap MS", is the longest any change can have gone unseen (from
// the last poll before it was seen). The editor ends when this program does.
#include "editor/SetLayout.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>

namespace {

// The preview's controls.
constexpr int PreviewImage1 = tokinoe::editor::ids::Image1;
constexpr int PreviewLabel1 = tokinoe::editor::ids::Label1;
constexpr int PreviewSpeedButton4 = tokinoe::editor::ids::SpeedButton4;  // one day forward

const wchar_t* const SetClass = L"TSetForm";
const wchar_t* const SetCaption = L"ときのえ　（壁紙登録）";
const wchar_t* const TestClass = L"TTestForm";
const wchar_t* const TestCaption = L"ときのえ　（動作確認）";

LARGE_INTEGER Frequency;
double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

// Button times from the hook; 0 until they come.
double PressedAt = 0;
double ReleasedAt = 0;

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        if (wParam == WM_LBUTTONDOWN && PressedAt == 0)
            PressedAt = Now();
        else if (wParam == WM_LBUTTONUP && PressedAt != 0 && ReleasedAt == 0)
            ReleasedAt = Now();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One figure line: NAME and its times.
void Print(const char* name, double a, double b = -1, double c = -1, double d = -1, double e = -1)
{
    std::printf("%s %.1f", name, a);
    for (const double t : {b, c, d, e})
        if (t >= 0)
            std::printf(" %.1f", t);
    std::printf("\n");
    std::fflush(stdout);
}

// "text NAME TEXT", the text in UTF-8.
void PrintText(const char* name, const std::wstring& text)
{
    std::string utf8(static_cast<std::size_t>(text.size()) * 3, '\0');
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                                             static_cast<int>(text.size()), utf8.data(),
                                                             static_cast<int>(utf8.size()), nullptr, nullptr)));
    std::printf("text %s %s\n", name, utf8.c_str());
    std::fflush(stdout);
}

// The editor's process, ended with this program whatever happens.
HANDLE Editor = nullptr;

void EndEditor()
{
    if (Editor) {
        TerminateProcess(Editor, 0);
        WaitForSingleObject(Editor, 10000);
        CloseHandle(Editor);
        Editor = nullptr;
    }
}

[[noreturn]] void Fail(const char* what)
{
    EndEditor();
    std::fprintf(stderr, "editor_watch: %s\n", what);
    std::fflush(stderr);
    ExitProcess(1);
}

// Handles the hook's calls while it waits: about a millisecond, less when
// a message comes.
void Pump()
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The longest time between the last poll that did not see a change and the
// one that did: how late a polled figure may be.
double PollGap = 0;

// Polls `done` until it holds; `timed` when the moment it is seen is a
// figure (the button waits are not: the hook stamps them).
template <class Done>
void WaitFor(Done done, double ms, const char* what, bool timed = true)
{
    const double until = Now() + ms;
    double previous = Now();  // when the last poll that saw nothing began
    for (;;) {
        const double polled = Now();
        if (done()) {
            if (timed)
                PollGap = std::max(PollGap, Now() - previous);
            return;
        }
        if (polled > until)
            Fail(what);
        previous = polled;
        Pump();
    }
}

// The moment the windows have nothing left to paint: the server keeps every
// window's update region, so it can be asked about another program's.
double Painted(std::initializer_list<HWND> windows)
{
    double at = 0;
    WaitFor(
        [&] {
            for (const HWND window : windows)
                if (GetUpdateRect(window, nullptr, FALSE))
                    return false;
            at = Now();
            return true;
        },
        20000, "a window stayed unpainted");
    return at;
}

HWND Visible(const wchar_t* cls, const wchar_t* caption)
{
    const HWND w = FindWindowW(cls, caption);
    return w && IsWindowVisible(w) ? w : nullptr;
}

struct TFindId {
    int Id;
    HWND Found = nullptr;
};

HWND Control(HWND top, int id)
{
    TFindId find{id};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            auto& f = *reinterpret_cast<TFindId*>(data);
            if (GetDlgCtrlID(child) == f.Id) {
                f.Found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    if (!find.Found)
        Fail("a control is missing");
    return find.Found;
}

// Another process's window text comes from the server: no message to the
// editor, so a busy editor does not hold the poll up.
std::wstring Text(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// The moment the editor's thread answers a sent message: it has returned to
// its message loop.
double Answered(HWND window)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result))
        Fail("the editor does not answer");
    return Now();
}

// Lets the editor paint and settle before the next click.
void Settle(HWND window)
{
    const double until = Now() + 400;
    while (Now() < until)
        Pump();
    Answered(window);
}

// Asks for a click on the centre of the control; returns the time it was asked.
double AskClick(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    PressedAt = ReleasedAt = 0;
    const double asked = Now();
    std::printf("click %ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    std::fflush(stdout);
    WaitFor([] { return PressedAt != 0; }, 20000, "no press came", false);
    return asked;
}

// Clicks `control` and times the label's change, the handler's return and
// the painting of `painted`.
void TimedTextStep(const char* name, HWND control, HWND label, HWND answering,
                   std::initializer_list<HWND> painted)
{
    const std::wstring before = Text(label);
    const double asked = AskClick(control);
    double changed = 0;
    WaitFor(
        [&] {
            if (Text(label) == before)
                return false;
            changed = Now();
            return true;
        },
        20000, "the label did not change");
    const double done = Answered(answering);
    const double drawn = Painted(painted);
    WaitFor([] { return ReleasedAt != 0; }, 5000, "no release came", false);
    Print(name, changed - PressedAt, done - PressedAt, ReleasedAt - PressedAt, PressedAt - asked,
          drawn - PressedAt);
    PrintText(name, Text(label));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::wcscmp(argv[2], L"steps") != 0)) {
        std::fprintf(stderr, "usage: editor_watch EDITOR [steps]\n");
        return 2;
    }
    QueryPerformanceFrequency(&Frequency);
    std::wstring folder = argv[1];
    folder.erase(folder.find_last_of(L"\\/") + 1);
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";

    // The first call that needs the desktop window loads Wine's display
    // driver into this process (about 0.1 s): done here, not inside the
    // first poll that sees the editor's window visible.
    IsWindowVisible(GetDesktopWindow());
    GetUpdateRect(GetDesktopWindow(), nullptr, FALSE);
    FindWindowW(SetClass, SetCaption);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double started = Now();
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        Fail("CreateProcessW failed");
    Editor = process.hProcess;
    CloseHandle(process.hThread);

    HWND window = nullptr;
    WaitFor([&] { return (window = Visible(SetClass, SetCaption)) != nullptr; }, 60000,
            "the editor's window did not show");
    namespace ids = tokinoe::editor::ids;
    const double shown = Now();
    const double ready = Answered(window);
    const auto control = [&](int id) { return Control(window, id); };
    Print("shown", shown - started,
          Painted({window, control(ids::Image0), control(ids::Image0 + 5), control(ids::LabelN)}) - started);
    Print("ready", ready - started);
    if (argc == 2) {
        EndEditor();
        Print("poll-gap", PollGap);
        return 0;
    }

    const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &MouseHook, GetModuleHandleW(nullptr), 0);
    if (!hook)
        Fail("SetWindowsHookExW failed");
    Settle(window);
    const HWND labelN = control(ids::LabelN);
    TimedTextStep("select", control(ids::Image0 + 1), labelN, window,
                  {labelN, control(ids::Panel0), control(ids::Panel0 + 1)});

    Settle(window);
    const double asked = AskClick(Control(window, ids::SpeedButtonTest));
    HWND preview = nullptr;
    WaitFor([&] { return (preview = Visible(TestClass, TestCaption)) != nullptr; }, 20000,
            "the preview did not show");
    const double previewShown = Now();
    const double done = Answered(preview);
    const HWND image = Control(preview, PreviewImage1);
    const HWND label = Control(preview, PreviewLabel1);
    const double drawn = Painted({image, label});
    WaitFor([] { return ReleasedAt != 0; }, 5000, "no release came", false);
    Print("preview", previewShown - PressedAt, done - PressedAt, ReleasedAt - PressedAt, PressedAt - asked,
          drawn - PressedAt);

    const HWND forward = Control(preview, PreviewSpeedButton4);
    Settle(preview);
    TimedTextStep("step-new", forward, label, preview, {image, label});
    Settle(preview);
    TimedTextStep("step-cached", forward, label, preview, {image, label});
    UnhookWindowsHookEx(hook);
    EndEditor();
    Print("poll-gap", PollGap);
    return 0;
}
