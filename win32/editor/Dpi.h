// The editor's windows at the dots an inch of the screen they are on: the
// layout table's places are drawn for 96, and every place, font and glyph is
// scaled from there by the window's own figure.
#pragma once

#include "editor/SetLayout.h"

#include <windows.h>

namespace tokinoe::editor {

// The figure the layout is drawn for.
inline constexpr int DesignDpi = 96;

// The window's dots an inch: its monitor's where the system tells it per
// window, else the screen's.
int DpiOf(HWND window);
// A length of the layout at `dpi`.
inline int Scaled(int value, int dpi)
{
    return MulDiv(value, dpi, DesignDpi);
}
// A box of the layout at `dpi`; its edges are scaled, not its size, so that
// boxes that touch at 96 still touch.
RECT ScaledRect(const TBox& box, int dpi);
// The window's outer size for a client area of `client` at `dpi`.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi);
// Puts the window at `at` with a client area of `client` at `dpi`: its
// frame as the system would scale it, then corrected by what came out
// (a system that scales only the client area, per monitor in its first
// way, leaves the frame as it was).
void PlaceWithClient(HWND window, POINT at, SIZE client, int dpi);
// The width of a check box's or radio button's mark at `dpi`, and the room
// between the mark and its text.
int MarkWidth(int dpi);
int MarkGap(int dpi);

}  // namespace tokinoe::editor
