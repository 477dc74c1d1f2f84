#include "platform/Wallpaper.h"

#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"
#include "platform/linux/X11RootWallpaper.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace tokinoe::platform {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

TWallpaperBackend BackendOfName(const std::string& name)
{
    static const struct {
        const char* Name;
        TWallpaperBackend Backend;
    } known[] = {
        {"gnome", TWallpaperBackend::Gnome},         {"gnome-classic", TWallpaperBackend::Gnome},
        {"gnome-flashback", TWallpaperBackend::Gnome}, {"unity", TWallpaperBackend::Gnome},
        {"budgie", TWallpaperBackend::Gnome},        {"budgie-desktop", TWallpaperBackend::Gnome},
        {"x-cinnamon", TWallpaperBackend::Cinnamon}, {"cinnamon", TWallpaperBackend::Cinnamon},
        {"mate", TWallpaperBackend::Mate},           {"xfce", TWallpaperBackend::Xfce},
        {"kde", TWallpaperBackend::Kde},             {"plasma", TWallpaperBackend::Kde},
        {"plasmawayland", TWallpaperBackend::Kde},   {"lxqt", TWallpaperBackend::Lxqt},
        {"sway", TWallpaperBackend::Sway},           {"wlroots", TWallpaperBackend::Sway},
    };
    const std::string lower = Lower(name);
    for (const auto& k : known)
        if (lower == k.Name)
            return k.Backend;
    return TWallpaperBackend::None;
}

TWallpaperBackend FirstKnown(const std::string& list)
{
    std::istringstream in(list);
    std::string name;
    while (std::getline(in, name, ':'))
        if (const auto backend = BackendOfName(name); backend != TWallpaperBackend::None)
            return backend;
    return TWallpaperBackend::None;
}

bool UsesFreshCopy(TWallpaperBackend backend)
{
    switch (backend) {
    case TWallpaperBackend::Gnome:
    case TWallpaperBackend::Cinnamon:
    case TWallpaperBackend::Mate:
    case TWallpaperBackend::Xfce:
    case TWallpaperBackend::Kde:
    case TWallpaperBackend::Sway:
        return true;
    default:
        return false;
    }
}

TResult Gsettings(const std::string& schema, const std::string& key, const std::string& value)
{
    return RunCommand({"gsettings", "set", schema, key, GVariantString(value)});
}

bool HasKey(const std::string& schema, const std::string& key)
{
    std::string keys;
    if (!RunCommand({"gsettings", "list-keys", schema}, &keys))
        return false;
    std::istringstream in(keys);
    std::string line;
    while (std::getline(in, line))
        if (line == key)
            return true;
    return false;
}

TResult SetGnome(const std::string& file)
{
    const std::string schema = "org.gnome.desktop.background";
    const std::string uri = FileUri(file);
    if (TResult r = Gsettings(schema, "picture-options", "zoom"); !r)
        return r;
    if (TResult r = Gsettings(schema, "picture-uri", uri); !r)
        return r;
    // Older schemas have one picture for both the light and the dark style.
    if (HasKey(schema, "picture-uri-dark"))
        return Gsettings(schema, "picture-uri-dark", uri);
    return TResult::Success();
}

TResult SetCinnamon(const std::string& file)
{
    const std::string schema = "org.cinnamon.desktop.background";
    if (TResult r = Gsettings(schema, "picture-options", "zoom"); !r)
        return r;
    return Gsettings(schema, "picture-uri", FileUri(file));
}

TResult SetMate(const std::string& file)
{
    const std::string schema = "org.mate.background";
    if (TResult r = Gsettings(schema, "picture-options", "zoom"); !r)
        return r;
    return Gsettings(schema, "picture-filename", file);
}

TResult SetXfce(const std::string& file)
{
    std::string listing;
    if (TResult r = RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &listing); !r)
        return r;
    std::istringstream in(listing);
    std::string property;
    int set = 0;
    const std::string suffix = "/last-image";
    while (std::getline(in, property)) {
        if (property.rfind("/backdrop/", 0) != 0 || property.size() < suffix.size() ||
            property.compare(property.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (TResult r = RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", file});
            !r)
            return r;
        ++set;
    }
    if (set == 0)
        return TResult::Failure("xfce4-desktop has no backdrop image setting to change yet");
    return TResult::Success();
}

TResult SetKde(const std::string& file)
{
    const std::string script = PlasmaWallpaperScript(FileUri(file));
    for (const char* qdbus : {"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"})
        if (!FindProgram(qdbus).empty())
            return RunCommand({qdbus, "org.kde.plasmashell", "/PlasmaShell",
                               "org.kde.PlasmaShell.evaluateScript", script});
    if (!FindProgram("gdbus").empty())
        return RunCommand({"gdbus", "call", "--session", "--dest", "org.kde.plasmashell",
                           "--object-path", "/PlasmaShell", "--method",
                           "org.kde.PlasmaShell.evaluateScript", GVariantString(script)});
    if (!FindProgram("dbus-send").empty())
        return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.kde.plasmashell",
                           "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script});
    return TResult::Failure("none of qdbus, gdbus and dbus-send is installed to reach Plasma");
}

TResult SetLxqt(const std::string& file)
{
    return RunCommand({"pcmanfm-qt", "--set-wallpaper", file, "--wallpaper-mode=stretch"});
}

TResult SetSway(const std::string& file)
{
    // swaymsg joins its arguments into one command line, which sway splits
    // at blanks and expands like a shell word; only a path made of plain
    // characters passes through that unchanged.
    const bool plain = std::all_of(file.begin(), file.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == '/' || ch == '.' || ch == '_' || ch == '-';
    });
    if (!plain)
        return TResult::Failure(file + ": sway would read this path as more than a file name");
    return RunCommand({"swaymsg", "output", "*", "bg", file, "fill"});
}

}  // namespace

TDesktopEnvironment TDesktopEnvironment::FromProcess()
{
    TDesktopEnvironment env;
    env.CurrentDesktop = Env("XDG_CURRENT_DESKTOP");
    env.DesktopSession = Env("DESKTOP_SESSION");
    env.Display = Env("DISPLAY");
    env.SwaySocket = Env("SWAYSOCK");
    env.KdeFullSession = Lower(Env("KDE_FULL_SESSION")) == "true";
    env.CacheHome = Env("XDG_CACHE_HOME");
    env.Home = Env("HOME");
    return env;
}

TWallpaperBackend ChooseWallpaperBackend(const TDesktopEnvironment& env)
{
    if (const auto b = FirstKnown(env.CurrentDesktop); b != TWallpaperBackend::None)
        return b;
    if (const auto b = FirstKnown(env.DesktopSession); b != TWallpaperBackend::None)
        return b;
    if (env.KdeFullSession)
        return TWallpaperBackend::Kde;
    if (!env.SwaySocket.empty())
        return TWallpaperBackend::Sway;
    if (!env.Display.empty())
        return TWallpaperBackend::X11Root;
    return TWallpaperBackend::None;
}

std::string WallpaperBackendName(TWallpaperBackend backend)
{
    switch (backend) {
    case TWallpaperBackend::Gnome: return "gnome";
    case TWallpaperBackend::Cinnamon: return "cinnamon";
    case TWallpaperBackend::Mate: return "mate";
    case TWallpaperBackend::Xfce: return "xfce";
    case TWallpaperBackend::Kde: return "kde";
    case TWallpaperBackend::Lxqt: return "lxqt";
    case TWallpaperBackend::Sway: return "sway";
    case TWallpaperBackend::X11Root: return "x11-root";
    case TWallpaperBackend::None: break;
    }
    return "none";
}

std::string FileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).string();
    std::string uri = "file://";
    for (const unsigned char ch : ec ? path : absolute) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/') {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    return uri;
}

std::string GVariantString(const std::string& value)
{
    std::string out = "'";
    for (const char ch : value) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out + "'";
}

std::string JsonString(const std::string& value)
{
    std::string out = "\"";
    for (const char ch : value) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string PlasmaWallpaperScript(const std::string& uri)
{
    return "var image = " + JsonString(uri) + ";\n"
           "var all = desktops();\n"
           "for (var i = 0; i < all.length; i++) {\n"
           "    var d = all[i];\n"
           "    d.wallpaperPlugin = \"org.kde.image\";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    d.writeConfig(\"Image\", image);\n"
           "}\n";
}

std::string WallpaperCacheFolder(const TDesktopEnvironment& env)
{
    if (!env.CacheHome.empty() && env.CacheHome.front() == '/')
        return env.CacheHome + "/tokinoe";
    if (!env.Home.empty())
        return env.Home + "/.cache/tokinoe";
    return {};
}

TResult FreshWallpaperCopy(const std::string& file, const std::string& folder, std::string& copy)
{
    if (folder.empty())
        return TResult::Failure("no cache folder: neither XDG_CACHE_HOME nor HOME is set");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return TResult::Failure(folder + ": " + ec.message());
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = folder + "/wallpaper-" + std::to_string(stamp) +
                                 (attempt ? "-" + std::to_string(attempt) : std::string()) + ".bmp";
        // Never overwrite: an existing name may be what the desktop shows now.
        if (fs::copy_file(file, name, fs::copy_options::none, ec)) {
            copy = name;
            return TResult::Success();
        }
        if (ec != std::errc::file_exists) {
            fs::remove(name, ec);
            return TResult::Failure(file + " -> " + name + ": " + ec.message());
        }
    }
    return TResult::Failure(folder + ": no free name for a wallpaper copy");
}

void RemoveOlderCopies(const std::string& folder, const std::string& keep)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("wallpaper-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bmp") == 0 && it->path() != fs::path(keep)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

TResult SetWallpaper(const std::string& file, TWallpaperBackend backend,
                     const TDesktopEnvironment& env)
{
    if (backend == TWallpaperBackend::None)
        return TResult::Failure("no known desktop and no X display: the wallpaper cannot be set");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return TResult::Failure(file + ": no such file");

    std::string target = fs::absolute(file, ec).string();
    const std::string cache = WallpaperCacheFolder(env);
    if (UsesFreshCopy(backend))
        if (TResult r = FreshWallpaperCopy(file, cache, target); !r)
            return r;

    TResult result;
    switch (backend) {
    case TWallpaperBackend::Gnome: result = SetGnome(target); break;
    case TWallpaperBackend::Cinnamon: result = SetCinnamon(target); break;
    case TWallpaperBackend::Mate: result = SetMate(target); break;
    case TWallpaperBackend::Xfce: result = SetXfce(target); break;
    case TWallpaperBackend::Kde: result = SetKde(target); break;
    case TWallpaperBackend::Lxqt: result = SetLxqt(target); break;
    case TWallpaperBackend::Sway: result = SetSway(target); break;
    case TWallpaperBackend::X11Root: result = SetX11RootWallpaper(target, env.Display); break;
    case TWallpaperBackend::None: break;
    }
    if (UsesFreshCopy(backend)) {
        // On failure the desktop still shows an older copy: keep that one.
        if (result)
            RemoveOlderCopies(cache, target);
        else
            fs::remove(target, ec);
    }
    if (!result)
        result.Message = "wallpaper (" + WallpaperBackendName(backend) + "): " + result.Message;
    return result;
}

bool CanSetWallpaper()
{
    return ChooseWallpaperBackend(TDesktopEnvironment::FromProcess()) != TWallpaperBackend::None;
}

TResult SetWallpaper(const std::string& file)
{
    const auto env = TDesktopEnvironment::FromProcess();
    return SetWallpaper(file, ChooseWallpaperBackend(env), env);
}

std::string WallpaperBackendName()
{
    return WallpaperBackendName(ChooseWallpaperBackend(TDesktopEnvironment::FromProcess()));
}

}  // namespace tokinoe::platform
