#include "platform/Wallpaper.h"

#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11RootWallpaper.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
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
        {"lxde", TWallpaperBackend::Lxde},           {"lxde-pi", TWallpaperBackend::Lxde},
        {"lxde-pi-x", TWallpaperBackend::Lxde},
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
    case TWallpaperBackend::Lxqt:
    case TWallpaperBackend::Lxde:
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

// Desktops that take one picture for every monitor span the picture of the
// whole desktop over them; with one monitor it is the screen's own size.
const char* GsettingsOptions(const TWallpaper& w)
{
    return w.Parts.size() > 1 ? "spanned" : "zoom";
}

TResult SetGnome(const TWallpaper& w)
{
    const std::string schema = "org.gnome.desktop.background";
    const std::string uri = FileUri(w.File);
    if (TResult r = Gsettings(schema, "picture-options", GsettingsOptions(w)); !r)
        return r;
    if (TResult r = Gsettings(schema, "picture-uri", uri); !r)
        return r;
    // Older schemas have one picture for both the light and the dark style.
    if (HasKey(schema, "picture-uri-dark"))
        return Gsettings(schema, "picture-uri-dark", uri);
    return TResult::Success();
}

TResult SetCinnamon(const TWallpaper& w)
{
    const std::string schema = "org.cinnamon.desktop.background";
    if (TResult r = Gsettings(schema, "picture-options", GsettingsOptions(w)); !r)
        return r;
    return Gsettings(schema, "picture-uri", FileUri(w.File));
}

TResult SetMate(const TWallpaper& w)
{
    const std::string schema = "org.mate.background";
    if (TResult r = Gsettings(schema, "picture-options", GsettingsOptions(w)); !r)
        return r;
    return Gsettings(schema, "picture-filename", w.File);
}

// The picture of a monitor at x, y, width x height: the part with that very
// rectangle, else the one it overlaps most, else the first (the primary
// monitor's); the whole desktop's picture when there are no parts.
const std::string& PartFor(const TWallpaper& w, int x, int y, int width, int height)
{
    if (w.Parts.empty())
        return w.File;
    const TWallpaperPart* best = &w.Parts.front();
    long long bestArea = 0;
    for (const auto& p : w.Parts) {
        if (p.X == x && p.Y == y && p.Width == width && p.Height == height)
            return p.File;
        const long long across = std::min(p.X + p.Width, x + width) - std::max(p.X, x);
        const long long down = std::min(p.Y + p.Height, y + height) - std::max(p.Y, y);
        if (across > 0 && down > 0 && across * down > bestArea) {
            bestArea = across * down;
            best = &p;
        }
    }
    return best->File;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// xfdesktop keeps one picture per monitor and workspace, under
// /backdrop/screen0/monitor<OUTPUT>/workspace<N>/last-image, the monitor
// named after its RandR output. Every such setting gets its monitor's
// picture; a monitor the server has and the settings lack yet gets one
// for each workspace the settings know (at least the first).
TResult SetXfce(const TWallpaper& w, const TDesktopEnvironment& env)
{
    std::string listing;
    if (TResult r = RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &listing); !r)
        return r;
    const std::string lastImage = "/last-image";
    std::map<std::string, std::string> files;  // property -> picture
    std::set<std::string> workspaces;
    std::istringstream in(listing);
    std::string property;
    while (std::getline(in, property)) {
        if (property.rfind("/backdrop/", 0) != 0 || !EndsWith(property, lastImage))
            continue;
        files[property] = w.Parts.empty() ? w.File : w.Parts.front().File;
        const std::size_t slash = property.rfind('/', property.size() - lastImage.size() - 1);
        workspaces.insert(property.substr(slash + 1, property.size() - lastImage.size() - slash - 1));
    }
    if (workspaces.empty())
        workspaces.insert("workspace0");
    for (const auto& monitor : X11Monitors(env.Display))
        for (const auto& output : monitor.Outputs)
            for (const auto& workspace : workspaces)
                files["/backdrop/screen0/monitor" + output + "/" + workspace + lastImage] =
                    PartFor(w, monitor.X, monitor.Y, monitor.Width, monitor.Height);
    if (files.empty())
        return TResult::Failure("xfce4-desktop has no backdrop image setting, and the X server no monitor");
    for (const auto& [name, file] : files)
        if (TResult r = RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-p", name, "-n", "-t",
                                    "string", "-s", file});
            !r)
            return r;
    return TResult::Success();
}

TResult SetKde(const TWallpaper& w)
{
    std::vector<std::string> uris;
    for (const auto& p : w.Parts)
        uris.push_back(FileUri(p.File));
    if (uris.empty())
        uris.push_back(FileUri(w.File));
    const std::string script = PlasmaWallpaperScript(uris);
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

// pcmanfm and pcmanfm-qt pass the request to the instance that draws the
// desktop; with none running, the command becomes that instance itself and
// does not return. It has this long to answer.
constexpr int DesktopCommandMs = 10000;

TResult SetLxqt(const TWallpaper& w)
{
    // One picture, stretched over each screen: the primary monitor's.
    const std::string& file = w.Parts.empty() ? w.File : w.Parts.front().File;
    return RunCommand({"pcmanfm-qt", "--set-wallpaper", file, "--wallpaper-mode=stretch"}, nullptr,
                      DesktopCommandMs);
}

TResult SetLxde(const TWallpaper& w)
{
    // The running instance keeps the choice in its own profile (LXDE,
    // LXDE-pi, ...). "screen" stretches one picture over all monitors.
    return RunCommand({"pcmanfm", "--set-wallpaper=" + w.File,
                       w.Parts.size() > 1 ? "--wallpaper-mode=screen" : "--wallpaper-mode=stretch"},
                      nullptr, DesktopCommandMs);
}

TResult SetSway(const TWallpaper& w)
{
    // swaymsg joins its arguments into one command line, which sway splits
    // at blanks and expands like a shell word; only a path made of plain
    // characters passes through that unchanged.
    const std::string& file = w.Parts.empty() ? w.File : w.Parts.front().File;
    const bool plain = std::all_of(file.begin(), file.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == '/' || ch == '.' || ch == '_' || ch == '-';
    });
    if (!plain)
        return TResult::Failure(file + ": sway would read this path as more than a file name");
    return RunCommand({"swaymsg", "output", "*", "bg", file, "fill"});
}

// Whether `path` is a Unix socket. It is not connected to: pcmanfm takes
// every connection for another start of itself and opens a window.
bool IsSocket(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

TDesktopEnvironment TDesktopEnvironment::FromProcess()
{
    TDesktopEnvironment env;
    env.CurrentDesktop = Env("XDG_CURRENT_DESKTOP");
    env.DesktopSession = Env("DESKTOP_SESSION");
    env.Display = Env("DISPLAY");
    env.WaylandDisplay = Env("WAYLAND_DISPLAY");
    env.SwaySocket = Env("SWAYSOCK");
    env.KdeFullSession = Lower(Env("KDE_FULL_SESSION")) == "true";
    env.CacheHome = Env("XDG_CACHE_HOME");
    env.RuntimeDir = Env("XDG_RUNTIME_DIR");
    env.Home = Env("HOME");
    // The socket first: it costs no X connection, and only an instance of
    // this user makes it there.
    env.PcmanfmDesktop = !env.Display.empty() && env.WaylandDisplay.empty() &&
                         IsSocket(PcmanfmSocket(env)) &&
                         HasX11DesktopWindow(env.Display, "pcmanfm");
    return env;
}

std::string PcmanfmSocket(const TDesktopEnvironment& env)
{
    // GLib's runtime folder falls back to the cache folder.
    std::string folder = env.RuntimeDir;
    if (folder.empty()) {
        folder = WallpaperCacheFolder(env);
        if (folder.empty())
            return {};
        folder.erase(folder.rfind('/'));
    }
    const std::size_t colon = env.Display.rfind(':');
    if (colon == std::string::npos)
        return {};
    const std::string host = env.Display.substr(0, colon);
    const int number = std::atoi(env.Display.c_str() + colon + 1);
    return folder + "/pcmanfm-socket-" + host + "-" + std::to_string(number);
}

TWallpaperBackend ChooseWallpaperBackend(const TDesktopEnvironment& env)
{
    // pcmanfm's desktop window covers the root window: where it runs, it
    // draws the wallpaper; in LXDE without it, the root window shows.
    const auto xDesktop = [&env] {
        if (!env.WaylandDisplay.empty() || env.Display.empty())
            return TWallpaperBackend::None;
        return env.PcmanfmDesktop ? TWallpaperBackend::Lxde : TWallpaperBackend::X11Root;
    };
    auto b = FirstKnown(env.CurrentDesktop);
    if (b == TWallpaperBackend::None)
        b = FirstKnown(env.DesktopSession);
    if (b == TWallpaperBackend::Lxde)
        return xDesktop();
    if (b != TWallpaperBackend::None)
        return b;
    if (env.KdeFullSession)
        return TWallpaperBackend::Kde;
    if (!env.SwaySocket.empty())
        return TWallpaperBackend::Sway;
    return xDesktop();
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
    case TWallpaperBackend::Lxde: return "lxde";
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

std::string PlasmaWallpaperScript(const std::vector<std::string>& uris)
{
    std::string list;
    for (const auto& uri : uris)
        list += (list.empty() ? "" : ", ") + JsonString(uri);
    return "var images = [" + list + "];\n"
           "var all = desktops();\n"
           "for (var i = 0; i < all.length; i++) {\n"
           "    var d = all[i];\n"
           "    var image = d.screen >= 0 && d.screen < images.length ? images[d.screen] : images[0];\n"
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
        std::string name = folder + "/wallpaper-" + std::to_string(stamp);
        if (attempt)
            name += '-' + std::to_string(attempt);
        name += ".bmp";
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

void RemoveOlderCopies(const std::string& folder, const std::vector<std::string>& keep)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("wallpaper-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bmp") == 0 &&
            std::find(keep.begin(), keep.end(), it->path().string()) == keep.end()) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

TResult SetWallpaper(const TWallpaper& wallpaper, TWallpaperBackend backend,
                     const TDesktopEnvironment& env)
{
    if (backend == TWallpaperBackend::None) {
        TResult why = CanSetWallpaper(env);
        return why ? TResult::Failure("壁紙を設定する方法がありません") : why;
    }
    std::error_code ec;
    std::vector<std::string> sources{wallpaper.File};
    for (const auto& p : wallpaper.Parts)
        sources.push_back(p.File);
    for (const auto& file : sources)
        if (!fs::is_regular_file(file, ec))
            return TResult::Failure("壁紙のファイルがありません: " + file);

    // The desktop is given absolute paths; those desktops that would not
    // read a path again are given fresh copies.
    TWallpaper target = wallpaper;
    std::vector<std::string*> paths{&target.File};
    for (auto& p : target.Parts)
        paths.push_back(&p.File);
    const std::string cache = WallpaperCacheFolder(env);
    std::vector<std::string> copies;
    TResult result;
    for (std::string* path : paths) {
        if (!UsesFreshCopy(backend)) {
            *path = fs::absolute(*path, ec).string();
            continue;
        }
        std::string copy;
        result = FreshWallpaperCopy(*path, cache, copy);
        if (!result)
            break;
        *path = copy;
        copies.push_back(copy);
    }

    if (result || !UsesFreshCopy(backend)) {
        switch (backend) {
        case TWallpaperBackend::Gnome: result = SetGnome(target); break;
        case TWallpaperBackend::Cinnamon: result = SetCinnamon(target); break;
        case TWallpaperBackend::Mate: result = SetMate(target); break;
        case TWallpaperBackend::Xfce: result = SetXfce(target, env); break;
        case TWallpaperBackend::Kde: result = SetKde(target); break;
        case TWallpaperBackend::Lxqt: result = SetLxqt(target); break;
        case TWallpaperBackend::Lxde: result = SetLxde(target); break;
        case TWallpaperBackend::Sway: result = SetSway(target); break;
        // The picture of the whole desktop lies on the root window as the
        // monitors lie on it.
        case TWallpaperBackend::X11Root: result = SetX11RootWallpaper(target.File, env.Display); break;
        case TWallpaperBackend::None: break;
        }
    }
    if (UsesFreshCopy(backend)) {
        // On failure the desktop still shows older copies: keep those.
        if (result) {
            RemoveOlderCopies(cache, copies);
        } else {
            for (const auto& copy : copies)
                fs::remove(copy, ec);
        }
    }
    if (!result)
        result.Message = "壁紙を設定できませんでした（" + WallpaperBackendName(backend) + "）: " +
                         result.Message;
    return result;
}

TResult SetWallpaper(const std::string& file, TWallpaperBackend backend,
                     const TDesktopEnvironment& env)
{
    return SetWallpaper(TWallpaper{file, {}}, backend, env);
}

TResult CanSetWallpaper(const TDesktopEnvironment& env)
{
    if (ChooseWallpaperBackend(env) != TWallpaperBackend::None)
        return TResult::Success();
    if (!env.WaylandDisplay.empty())
        return TResult::Failure("この Wayland のデスクトップ（" +
                                (env.CurrentDesktop.empty() ? std::string("名前なし") : env.CurrentDesktop) +
                                "）で壁紙を設定する方法がわからないため、壁紙は変わりません");
    return TResult::Failure("デスクトップも X のディスプレイも見つからないため、壁紙を設定できません");
}

TResult CanSetWallpaper()
{
    return CanSetWallpaper(TDesktopEnvironment::FromProcess());
}

TResult SetWallpaper(const TWallpaper& wallpaper)
{
    const auto env = TDesktopEnvironment::FromProcess();
    return SetWallpaper(wallpaper, ChooseWallpaperBackend(env), env);
}

std::string WallpaperBackendName()
{
    return WallpaperBackendName(ChooseWallpaperBackend(TDesktopEnvironment::FromProcess()));
}

}  // namespace tokinoe::platform
