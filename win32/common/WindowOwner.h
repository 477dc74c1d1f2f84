// The object a window belongs to: given to CreateWindowExW as the creation
// parameter, kept in the window's user data from WM_NCCREATE on, and handed
// back to its window procedure for every message after.
#pragma once

#include <windows.h>

namespace tokinoe {

template <class T>
T* WindowOwner(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace tokinoe
