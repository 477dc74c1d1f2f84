// What an X server tells about the desktop drawn on it: the monitors, and
// whether a program's desktop window covers the root window.
#pragma once

#include <string>
#include <vector>

namespace tokinoe::platform {

struct TX11Monitor {
    std::string Name;                  // the RandR monitor's name
    std::vector<std::string> Outputs;  // the names of its outputs, often one
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The RandR monitors of `display` (empty: the default display); empty when
// the server cannot be reached or has no RandR 1.5.
std::vector<TX11Monitor> X11Monitors(const std::string& display);

// Whether a window of the desktop type (_NET_WM_WINDOW_TYPE_DESKTOP) whose
// WM_CLASS instance is `instance` stands on `display`, at the top level or
// inside a window manager's frame.
bool HasX11DesktopWindow(const std::string& display, const std::string& instance);

}  // namespace tokinoe::platform
