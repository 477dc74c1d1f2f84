#include "win32/changer/MainWindow.h"

#include "win32/common/WindowOwner.h"

#include "platform/windows/Text.h"
#include "win32/common/GdiTextPainter.h"
#include "win32/common/WicPicture.h"

#include <malloc.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <system_error>

namespace tokinoe {

namespace {

// Posted to ourselves with the icon's mouse message: a click may end the
// program and so remove the icon, which must not happen inside the shell's
// call to the icon's window.
constexpr UINT WM_TRAYCLICK = WM_APP + 1;

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

void Warn(const std::string& text)
{
    std::fprintf(stderr, "Tokinoe: %s\n", text.c_str());
    std::fflush(stderr);
}

UINT_PTR TimerId(TChangerTimer timer)
{
    switch (timer) {
    case TChangerTimer::Change:
        return TMainWindow::Timer1;
    case TChangerTimer::EditorPoll:
        return TMainWindow::Timer2;
    case TChangerTimer::Reload:
        break;
    }
    return TMainWindow::ReloadTimer;
}

struct TMonitors {
    std::vector<TRect> Rects;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& monitors = *reinterpret_cast<TMonitors*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    const RECT& r = info.rcMonitor;
    const TRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        monitors.Rects.insert(monitors.Rects.begin(), rect);
    else
        monitors.Rects.push_back(rect);
    return TRUE;
}

}  // namespace

TMainWindow::TMainWindow(TSchedule schedule, HINSTANCE instance)
    : Instance_(instance), Boxes_(platform::WideFromUtf8(ApplicationTitle)),
      Changer_(std::move(schedule), *this)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");
    // Never shown. The tool-window style alone keeps it out of the task bar
    // and Alt+Tab. A top-level window, as the shell sends "TaskbarCreated"
    // to those only.
    Window_ = CreateWindowExW(WS_EX_TOOLWINDOW, ClassName, Caption, WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (!Window_)
        Fail("CreateWindowExW");
    TaskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    MediaPlayer1_ = std::make_unique<TMciPlayer>(Window_);
}

TMainWindow::~TMainWindow()
{
    MediaPlayer1_.reset();
    RemoveTrayIcon();
    Boxes_.CloseAll();
    if (FolderChange_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(FolderChange_);
    // An editor still open keeps running: only our handles go.
    if (ProcessInfo_.hProcess)
        CloseHandle(ProcessInfo_.hProcess);
    if (Icon_)
        DestroyIcon(Icon_);
    if (Window_) {
        SetWindowLongPtrW(Window_, GWLP_USERDATA, 0);
        DestroyWindow(Window_);
    }
}

void TMainWindow::FormCreate(const std::string& instanceMarkerFailure)
{
    Changer_.Start(instanceMarkerFailure);
}

int TMainWindow::Run()
{
    for (;;) {
        const HANDLE change = FolderChange_;
        const DWORD count = change != INVALID_HANDLE_VALUE ? 1 : 0;
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(count, &change, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count && woke == WAIT_OBJECT_0) {
            FolderChanged();
            continue;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TMainWindow>(window, message, lParam);
    if (!self || !self->Window_ || self->Window_ != window)
        return DefWindowProcW(window, message, wParam, lParam);
    // Nothing may leave through the system's call: what the changer does
    // not handle itself goes to the error output.
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        Warn(e.what());
    } catch (...) {
        Warn("unknown failure");
    }
    return 0;
}

LRESULT TMainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TaskbarCreated_ && TaskbarCreated_ != 0) {
        // The shell started again and knows no icon: ours goes back.
        if (IconShown_)
            AddIcon();
        return 0;
    }
    switch (message) {
    case WM_TIMER:
        switch (wParam) {
        case Timer1:
            Changer_.TimerFired(TChangerTimer::Change);
            ReleaseCycleMemory();
            return 0;
        case Timer2:
            Changer_.TimerFired(TChangerTimer::EditorPoll);
            return 0;
        case ReloadTimer:
            Changer_.TimerFired(TChangerTimer::Reload);
            return 0;
        default:
            break;
        }
        break;
    case WM_TRAYICON:
        PostMessageW(Window_, WM_TRAYCLICK, 0, lParam);
        return 0;
    case WM_TRAYCLICK:
        WMTrayIcon(lParam);
        return 0;
    case MM_MCINOTIFY: {
        std::optional<TMciError> failure;
        if (MediaPlayer1_ &&
            MediaPlayer1_->OnNotify(wParam, lParam, failure) == TMciPlayer::TNotice::Over) {
            if (failure)
                Changer_.MediaOver(TPlayError(failure->what(), failure->Detail));
            else
                Changer_.MediaOver(std::nullopt);
        }
        return 0;
    }
    case WM_CLOSE:
        // Another program asks us to end (taskkill, for one): as a right
        // click on the icon.
        Changer_.TrayClicked(TTrayClick::QuitItem);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window_, message, wParam, lParam);
}

void TMainWindow::WMTrayIcon(LPARAM mouseMessage)
{
    // The shell gives the mouse message in the low word; presses alone act.
    switch (LOWORD(mouseMessage)) {
    case WM_LBUTTONDOWN:
        Changer_.TrayClicked(TTrayClick::Left);
        break;
    case WM_RBUTTONDOWN:
        Changer_.TrayClicked(TTrayClick::Right);
        break;
    default:
        break;
    }
}

void TMainWindow::FolderChanged()
{
    if (!FindNextChangeNotification(FolderChange_)) {
        // The folder went away or cannot be watched any more.
        FindCloseChangeNotification(FolderChange_);
        FolderChange_ = INVALID_HANDLE_VALUE;
        WatchedFolder_.clear();
    }
    Changer_.DataFileChanged();
}

void TMainWindow::StartTimer(TChangerTimer timer, int ms)
{
    // Setting a timer again restarts its count.
    if (!SetTimer(Window_, TimerId(timer), static_cast<UINT>(ms > 0 ? ms : 1), nullptr))
        Fail("SetTimer");
}

void TMainWindow::StopTimer(TChangerTimer timer)
{
    KillTimer(Window_, TimerId(timer));
}

void TMainWindow::AddIcon()
{
    Shell_NotifyIconW(NIM_ADD, &NotifyData_);
}

void TMainWindow::ShowTrayIcon(const std::string& tip)
{
    if (!Icon_) {
        const int size = GetSystemMetrics(SM_CXSMICON);
        Icon_ = static_cast<HICON>(LoadImageW(Instance_, L"MAINICON", IMAGE_ICON, size, size, 0));
    }
    NotifyData_ = {};
    NotifyData_.cbSize = sizeof NotifyData_;
    NotifyData_.hWnd = Window_;
    NotifyData_.uID = 0;
    NotifyData_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    NotifyData_.uCallbackMessage = WM_TRAYICON;
    NotifyData_.hIcon = Icon_;
    const std::wstring text = platform::WideFromUtf8(tip);
    wcsncpy(NotifyData_.szTip, text.c_str(), std::size(NotifyData_.szTip) - 1);
    // Without an icon the changer works on; it then ends with the session
    // or after its one run.
    AddIcon();
    IconShown_ = true;
}

void TMainWindow::RemoveTrayIcon()
{
    if (!IconShown_)
        return;
    IconShown_ = false;
    Shell_NotifyIconW(NIM_DELETE, &NotifyData_);
}

void TMainWindow::EnableQuitItem(bool)
{
    // The icon has no menu on Windows: the right button itself ends.
}

void TMainWindow::WatchDataFile(const std::string& path)
{
    std::wstring folder = platform::WideFromUtf8(path);
    const auto slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
    if (folder.empty() || folder == WatchedFolder_)
        return;
    const HANDLE change = FindFirstChangeNotificationW(
        folder.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    if (change == INVALID_HANDLE_VALUE)
        return;  // a folder not made yet is watched once it is
    if (FolderChange_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(FolderChange_);
    FolderChange_ = change;
    WatchedFolder_ = folder;
}

void TMainWindow::ShowMessage(TMessageKind kind, const std::string& text)
{
    if (kind == TMessageKind::Warning) {
        MessageBoxW(nullptr, platform::WideFromUtf8(text).c_str(),
                    platform::WideFromUtf8(ApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (kind == TMessageKind::Notice) {
        // The start-up notice comes before the editor starts, as it says;
        // the message loop runs in the box meanwhile.
        MessageBoxW(nullptr, platform::WideFromUtf8(text).c_str(),
                    platform::WideFromUtf8(ApplicationTitle).c_str(),
                    MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        return;
    }
    Boxes_.Show(text);
}

bool TMainWindow::FocusOpenErrorBox(const std::string& text)
{
    // Each box runs on a thread of its own and comes up above the other
    // windows by itself: it is left where it is.
    return Boxes_.IsOpen(text);
}

void TMainWindow::Quit()
{
    PostQuitMessage(0);
}

void TMainWindow::StartEditor(const std::string& path)
{
    const std::wstring application = platform::WideFromUtf8(path);
    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION info{};
    // No command line, our working folder and environment.
    if (!CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startupInfo, &info))
        Fail("CreateProcessW");
    CloseHandle(info.hThread);
    info.hThread = nullptr;
    if (ProcessInfo_.hProcess)
        CloseHandle(ProcessInfo_.hProcess);
    ProcessInfo_ = info;
}

bool TMainWindow::EditorEnded()
{
    if (!ProcessInfo_.hProcess)
        return true;
    // A failing wait counts as the end, as does every answer but "still
    // running".
    if (WaitForSingleObject(ProcessInfo_.hProcess, 0) == WAIT_TIMEOUT)
        return false;
    CloseHandle(ProcessInfo_.hProcess);
    ProcessInfo_ = {};
    return true;
}

void TMainWindow::PlaySound(const std::string& path)
{
    try {
        MediaPlayer1_->OpenAndPlay(path);
    } catch (const TMciError& e) {
        throw TPlayError(e.what(), e.Detail);
    }
}

void TMainWindow::StopSound()
{
    if (MediaPlayer1_)
        MediaPlayer1_->Close();
}

std::vector<TRect> TMainWindow::Screens()
{
    TMonitors monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.Rects.empty())
        monitors.Rects.push_back(
            {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    // On the virtual screen; the changer places each picture from the top
    // left of the rectangle that holds them all, as the span style does.
    return monitors.Rects;
}

void TMainWindow::ReleaseCycleMemory()
{
    // The composition's fonts, the imaging library with what it loaded, and
    // the free space of the heaps go back to the system: the changer then
    // idles for minutes with none of it. Each is made again at the next
    // cycle, in far less time than the decoding takes.
    Painter_.reset();
    ReleaseWicLibrary();
    HANDLE heaps[32];
    const DWORD count = GetProcessHeaps(32, heaps);
    for (DWORD i = 0; i < count && i < 32; ++i)
        HeapCompact(heaps[i], 0);
    _heapmin();
}

TTextPainter& TMainWindow::TextPainter()
{
    if (!Painter_)
        Painter_ = std::make_unique<TGdiTextPainter>();
    return *Painter_;
}

}  // namespace tokinoe
