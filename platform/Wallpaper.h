// Making a bitmap file the desktop wallpaper.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// Whether this session offers a way to set the wallpaper at all, so that an
// unsupported desktop can be told apart from a failed change.
bool CanSetWallpaper();

// Makes `file` (an uncompressed 24-bit BMP) the desktop wallpaper and stores
// the choice where the desktop keeps it, so that it survives the next log-on
// wherever the desktop allows that.
TResult SetWallpaper(const std::string& file);

// A short name of the way SetWallpaper would go in this session ("gnome",
// "x11-root", "windows", ...), for messages and tests.
std::string WallpaperBackendName();

}  // namespace tokinoe::platform
