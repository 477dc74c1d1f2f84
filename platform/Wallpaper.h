// Making bitmap files the desktop wallpaper.
#pragma once

#include "platform/Result.h"

#include <string>
#include <vector>

namespace tokinoe::platform {

// One monitor's share of the desktop: its rectangle on the whole desktop (in
// device pixels, from the top left of the rectangle that holds every
// monitor) and the bitmap composed for its size.
struct TWallpaperPart {
    std::string File;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// What the desktop is to show. `File` is the picture of the whole desktop:
// with one monitor the screen-sized composition; with several, the
// compositions of `Parts` put together at their places on one bitmap the
// size of the rectangle that holds them all. Desktops that take one
// picture per monitor are given the parts; the others take `File`, spanned
// over every monitor.
struct TWallpaper {
    std::string File;
    std::vector<TWallpaperPart> Parts;  // empty with one monitor
};

// Whether this session offers a way to set the wallpaper at all, so that an
// unsupported desktop can be told apart from a failed change. When it does
// not, the message says why, in Japanese, for the user.
TResult CanSetWallpaper();

// Makes the bitmaps (uncompressed 24-bit BMP) the desktop wallpaper and
// stores the choice where the desktop keeps it, so that it survives the next
// log-on wherever the desktop allows that. A failure's message begins in
// Japanese; the desktop tool's own words follow it.
TResult SetWallpaper(const TWallpaper& wallpaper);

// A short name of the way SetWallpaper would go in this session ("gnome",
// "x11-root", "windows", ...), for messages and tests.
std::string WallpaperBackendName();

}  // namespace tokinoe::platform
