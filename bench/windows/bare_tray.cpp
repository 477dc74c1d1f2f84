// bare_tray.exe: an icon in the notification area and a message loop, no
// more. A right click on the icon, or WM_CLOSE from another program, ends
// it. What it costs under Wine (memory, wake-ups) is what any tray program
// costs there; the changer's figures are read against it.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr UINT WM_TRAYICON = WM_APP + 100;

NOTIFYICONDATAW Icon{};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRAYICON:
        if (LOWORD(lParam) == WM_RBUTTONDOWN)
            PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        Shell_NotifyIconW(NIM_DELETE, &Icon);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"BareTray";
    if (!RegisterClassExW(&windowClass))
        return 1;
    // A hidden top-level tool window, as the changer's.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"bare_tray",
                                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;

    Icon.cbSize = sizeof Icon;
    Icon.hWnd = window;
    Icon.uID = 0;
    Icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Icon.uCallbackMessage = WM_TRAYICON;
    Icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(Icon.szTip, L"bare_tray", ARRAYSIZE(Icon.szTip));
    if (!Shell_NotifyIconW(NIM_ADD, &Icon))
        return 2;

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
