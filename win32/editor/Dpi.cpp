/*
 * Turns the layout's 96-dpi places into pixels and sizes windows around them. DpiOf supplies the
 * figure the other functions take as dpi. Calls that user32.dll may not have are looked up by name
 * once and kept, and each use has a fallback for a null lookup.
 */
#include "win32/editor/Dpi.h"

namespace tokinoe::editor {

namespace {

// The calls of the systems that scale per monitor, looked up so that the
// program still starts on one without them.
template <class T>
T UserCall(const char* name)
{
    static const HMODULE user = GetModuleHandleW(L"user32.dll");
    return user ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(user, name))) : nullptr;
}

using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using TMetricsForDpi = int(WINAPI*)(int, UINT);

}  // namespace

int DpiOf(HWND window)
{
    static const auto forWindow = UserCall<TGetDpiForWindow>("GetDpiForWindow");
    if (forWindow && window) {
        if (const UINT dpi = forWindow(window))
            return static_cast<int>(dpi);
    }
    const HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : DesignDpi;
    if (dc)
        ReleaseDC(window, dc);
    return dpi > 0 ? dpi : DesignDpi;
}

RECT ScaledRect(const TBox& box, int dpi)
{
    // Shared edges round alike: at 144, a box at 5 with width 5 spans 8 to 15, and a neighbour
    // starting at 10 also starts at 15. A width scaled by itself would be 8 and overlap it.
    return {Scaled(box.X, dpi), Scaled(box.Y, dpi), Scaled(box.X + box.Width, dpi), Scaled(box.Y + box.Height, dpi)};
}

SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi)
{
    static const auto adjust = UserCall<TAdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    if (!adjust || !adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The adjusted frame reaches left of and above zero, so the size is a difference of edges.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void PlaceWithClient(HWND window, POINT at, SIZE client, int dpi)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    SIZE outer = OuterSize(client, style, exStyle, dpi);
    SetWindowPos(window, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT got{};
    GetClientRect(window, &got);
    if (got.right == client.cx && got.bottom == client.cy)
        return;
    // A client area that came out 4 pixels too narrow widens the window by 4. SWP_NOMOVE makes the
    // zero position below ignored.
    outer.cx += client.cx - got.right;
    outer.cy += client.cy - got.bottom;
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int MarkWidth(int dpi)
{
    static const auto metrics = UserCall<TMetricsForDpi>("GetSystemMetricsForDpi");
    // Zero, from a missing or failed call, selects the scaled 13 below.
    const int width = metrics ? metrics(SM_CXMENUCHECK, static_cast<UINT>(dpi)) : 0;
    return width > 0 ? width : Scaled(13, dpi);
}

int MarkGap(int dpi)
{
    return Scaled(4, dpi);
}

}  // namespace tokinoe::editor
