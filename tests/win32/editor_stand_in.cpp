// Stands in for TokinoeEditer.exe (and for an entry's program) in the
// changer's tests under Wine, until the real editor is built for Windows.
// It works beside itself, with no arguments, as the changer starts it:
//   - appends "started" and, at its end, "ended" to <its name>.log;
//   - while <its name>.hold exists, keeps running;
//   - before it ends, moves NextSchedule.dat, if there, over WallPaper.dat,
//     as the editor saves.
// Started with a window class as its argument, it also holds a hidden
// top-level window of that class that refuses to close, as a program that
// hangs in its close would (the installer's tests).
#include <windows.h>

#include <string>

namespace {

std::wstring Beside(const std::wstring& self, const std::wstring& name)
{
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

void Append(const std::wstring& file, const char* line)
{
    const HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(h, "\n", 1, &written, nullptr);
    CloseHandle(h);
}

}  // namespace

// Every close is refused; only the end of the process takes the window.
LRESULT CALLBACK StubbornProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || message == WM_QUERYENDSESSION)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

void HoldWindow(HINSTANCE instance, const wchar_t* className)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &StubbornProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    CreateWindowExW(WS_EX_TOOLWINDOW, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    instance, nullptr);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int)
{
    if (arguments && *arguments)
        HoldWindow(instance, arguments);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self = path;
    const std::wstring stem = self.substr(0, self.find_last_of(L'.'));
    const std::wstring log = stem + L".log";
    Append(log, "started");
    while (GetFileAttributesW((stem + L".hold").c_str()) != INVALID_FILE_ATTRIBUTES) {
        // The window's messages are taken, as a running program's are.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(50);
    }
    const std::wstring next = Beside(self, L"NextSchedule.dat");
    if (GetFileAttributesW(next.c_str()) != INVALID_FILE_ATTRIBUTES)
        MoveFileExW(next.c_str(), Beside(self, L"WallPaper.dat").c_str(), MOVEFILE_REPLACE_EXISTING);
    Append(log, "ended");
    return 0;
}
