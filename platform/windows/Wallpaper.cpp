#include "platform/Wallpaper.h"

#include "platform/windows/Text.h"

namespace tokinoe::platform {

bool CanSetWallpaper() { return true; }

TResult SetWallpaper(const std::string& file)
{
    std::wstring path = WideFromUtf8(file);
    // Storing the choice in the user profile keeps it across log-on; the
    // change message lets the running desktop show it now.
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                               SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
        return TResult::Failure(file + ": " + ErrorMessage(GetLastError()));
    return TResult::Success();
}

std::string WallpaperBackendName() { return "windows"; }

}  // namespace tokinoe::platform
