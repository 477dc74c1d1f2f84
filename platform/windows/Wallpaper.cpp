#include "platform/Wallpaper.h"

#include "platform/windows/Text.h"

namespace tokinoe::platform {

TResult CanSetWallpaper() { return TResult::Success(); }

namespace {

// The desktop's picture style, where Windows reads it when the wallpaper is
// set: "22" spans one picture over the rectangle that holds every monitor.
TResult SetDesktopValue(const wchar_t* name, const wchar_t* value)
{
    const auto bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name,
                                           REG_SZ, value, bytes);
    if (status != ERROR_SUCCESS)
        return TResult::Failure("壁紙の表示のしかたを設定できませんでした: " +
                                ErrorMessage(static_cast<DWORD>(status)));
    return TResult::Success();
}

}  // namespace

TResult SetWallpaper(const TWallpaper& wallpaper)
{
    // With several monitors the picture of the whole desktop is spread over
    // them by the span style; one monitor shows its screen-sized picture
    // in whatever style the user chose.
    if (!wallpaper.Parts.empty()) {
        if (TResult r = SetDesktopValue(L"WallpaperStyle", L"22"); !r)
            return r;
        if (TResult r = SetDesktopValue(L"TileWallpaper", L"0"); !r)
            return r;
    }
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
