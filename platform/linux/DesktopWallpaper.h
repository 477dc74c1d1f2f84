// How the wallpaper is set on the desktops of the free systems: which way is
// taken for a session, and the pieces of it that tests look at.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// The values of the environment that tell which desktop runs.
struct TDesktopEnvironment {
    std::string CurrentDesktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
    std::string DesktopSession;  // DESKTOP_SESSION
    std::string Display;         // DISPLAY
    std::string SwaySocket;      // SWAYSOCK
    bool KdeFullSession = false; // KDE_FULL_SESSION=true
    std::string CacheHome;       // XDG_CACHE_HOME
    std::string Home;            // HOME

    static TDesktopEnvironment FromProcess();
};

enum class TWallpaperBackend {
    None,      // no known desktop and no X display
    Gnome,     // also Unity and Budgie
    Cinnamon,
    Mate,
    Xfce,
    Kde,
    Lxqt,
    Sway,      // also other wlroots compositors that answer swaymsg
    X11Root,   // any other X11 session: our own root-window setter
};

// The first known desktop of XDG_CURRENT_DESKTOP (compared without regard
// to case) decides; then DESKTOP_SESSION, then the markers that KDE and sway
// leave, and last a plain X display.
TWallpaperBackend ChooseWallpaperBackend(const TDesktopEnvironment& env);

std::string WallpaperBackendName(TWallpaperBackend backend);

TResult SetWallpaper(const std::string& file, TWallpaperBackend backend,
                     const TDesktopEnvironment& env);

// "file://" and the absolute path with every byte but unreserved characters
// and '/' percent-encoded.
std::string FileUri(const std::string& path);

// A GVariant text literal of a string, as gsettings and gdbus parse it.
std::string GVariantString(const std::string& value);

// A JSON (and so JavaScript) string literal.
std::string JsonString(const std::string& value);

// The script for Plasma's evaluateScript that shows `uri` on every desktop
// through the org.kde.image wallpaper plugin.
std::string PlasmaWallpaperScript(const std::string& uri);

// Our folder in the user's cache: $XDG_CACHE_HOME/tokinoe or ~/.cache/tokinoe.
std::string WallpaperCacheFolder(const TDesktopEnvironment& env);

// Desktops that remember the wallpaper by its path do not load it again
// when the path stays the same. This copies `file` into `folder` under a
// name not used before ("wallpaper-<time>.bmp") and returns it in `copy`.
TResult FreshWallpaperCopy(const std::string& file, const std::string& folder, std::string& copy);

// Removes the copies in `folder` other than `keep`.
void RemoveOlderCopies(const std::string& folder, const std::string& keep);

}  // namespace tokinoe::platform
