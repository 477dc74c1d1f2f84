#include "platform/Wallpaper.h"

#include "platform/windows/Text.h"

namespace tokinoe::platform {

TResult CanSetWallpaper() { return TResult::Success(); }

TResult SetWallpaper(const TWallpaper& wallpaper)
{
    // Windows spans one picture over every monitor by itself: the picture
    // of the whole desktop is all it takes.
    std::wstring path = WideFromUtf8(wallpaper.File);
    // Storing the choice in the user profile keeps it across log-on; the
    // change message lets the running desktop show it now.
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                               SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
        return TResult::Failure("壁紙を設定できませんでした: " + wallpaper.File + ": " +
                                ErrorMessage(GetLastError()));
    return TResult::Success();
}

std::string WallpaperBackendName() { return "windows"; }

}  // namespace tokinoe::platform
