// How the wallpaper is set on the desktops of the free systems: which way is
// taken for a session, and the pieces of it that tests look at.
#pragma once

#include "platform/Result.h"
#include "platform/Wallpaper.h"

#include <string>
#include <vector>

namespace tokinoe::platform {

// The values of the environment that tell which desktop runs.
struct TDesktopEnvironment {
    std::string CurrentDesktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
    std::string DesktopSession;  // DESKTOP_SESSION
    std::string Display;         // DISPLAY
    std::string WaylandDisplay;  // WAYLAND_DISPLAY
    std::string SwaySocket;      // SWAYSOCK
    bool KdeFullSession = false; // KDE_FULL_SESSION=true
    std::string CacheHome;       // XDG_CACHE_HOME
    std::string RuntimeDir;      // XDG_RUNTIME_DIR
    std::string Home;            // HOME
    // Whether pcmanfm draws the desktop of this user on Display: its socket
    // is there and its desktop window covers the root window.
    bool PcmanfmDesktop = false;

    // The values of this process, and whether pcmanfm draws its desktop.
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
    Lxde,      // a pcmanfm desktop, in LXDE or any other X session
    Sway,      // also other wlroots compositors that answer swaymsg
    X11Root,   // any other X11 session: our own root-window setter
};

// The first known desktop of XDG_CURRENT_DESKTOP (compared without regard
// to case) decides; then DESKTOP_SESSION, then the markers that KDE and sway
// leave. A Wayland session that is none of these has no known way (its X
// display, if any, is Xwayland's, whose root window nobody sees); a plain X
// display has the root window, or pcmanfm's desktop where that covers it,
// as it does in LXDE when pcmanfm runs.
TWallpaperBackend ChooseWallpaperBackend(const TDesktopEnvironment& env);

std::string WallpaperBackendName(TWallpaperBackend backend);

// Success when `env` has a known way; else why not, in Japanese.
TResult CanSetWallpaper(const TDesktopEnvironment& env);

TResult SetWallpaper(const TWallpaper& wallpaper, TWallpaperBackend backend,
                     const TDesktopEnvironment& env);
// One monitor, or one picture for them all.
TResult SetWallpaper(const std::string& file, TWallpaperBackend backend,
                     const TDesktopEnvironment& env);

// Where pcmanfm waits for its other starts of this user and display:
// $XDG_RUNTIME_DIR (or the cache folder) /pcmanfm-socket-HOST-NUMBER.
std::string PcmanfmSocket(const TDesktopEnvironment& env);

// "file://" and the absolute path with every byte but unreserved characters
// and '/' percent-encoded.
std::string FileUri(const std::string& path);

// A GVariant text literal of a string, as gsettings and gdbus parse it.
std::string GVariantString(const std::string& value);

// A JSON (and so JavaScript) string literal.
std::string JsonString(const std::string& value);

// The script for Plasma's evaluateScript that shows, through the
// org.kde.image wallpaper plugin, uris[n] on the desktop of screen n, and
// uris[0] on desktops of screens beyond the list.
std::string PlasmaWallpaperScript(const std::vector<std::string>& uris);

// Our folder in the user's cache: $XDG_CACHE_HOME/tokinoe or ~/.cache/tokinoe.
std::string WallpaperCacheFolder(const TDesktopEnvironment& env);

// Desktops that remember the wallpaper by its path do not load it again
// when the path stays the same. This copies `file` into `folder` under a
// name not used before ("wallpaper-<time>.bmp") and returns it in `copy`.
TResult FreshWallpaperCopy(const std::string& file, const std::string& folder, std::string& copy);

// Removes the copies in `folder` other than those in `keep`.
void RemoveOlderCopies(const std::string& folder, const std::vector<std::string>& keep);

}  // namespace tokinoe::platform
