// Desktops of the free systems start a user's programs at log-on from the
// XDG autostart folder: one desktop entry file per program. That folder is
// what a start-up group of the start menu is elsewhere, so registering means
// writing our entry there.
#include "platform/Autostart.h"

#include "platform/DataFolder.h"
#include "platform/FileIo.h"
#include "platform/linux/DesktopEntry.h"

#include <system_error>

namespace tokinoe::platform {

namespace {

constexpr const char* EntryFileName = "Tokinoe.desktop";

std::string AutostartFolder()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "/autostart";
}

}  // namespace

std::string DesktopStringValue(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DesktopExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return DesktopStringValue(quoted);
}

std::string AutostartEntryText(const std::string& itemName, const std::string& executablePath)
{
    // GLib refuses to load an entry whose first Exec word, read before '%%'
    // is turned back into '%', names no existing program; a path with '%'
    // in it is therefore handed to env, which GLib finds, as an argument.
    const std::string launcher = executablePath.find('%') == std::string::npos ? "" : "env ";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + DesktopStringValue(itemName) + "\n"
           "Exec=" + launcher + DesktopExecArgument(executablePath) + "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool CanAutostart() { return !AutostartFolder().empty(); }

std::string AutostartEntryPath(const std::string&)
{
    const std::string folder = AutostartFolder();
    return folder.empty() ? std::string() : folder + "/" + EntryFileName;
}

TResult RegisterAutostart(const std::string& itemName, const std::string& executablePath)
{
    const std::string folder = AutostartFolder();
    if (folder.empty())
        return TResult::Failure("neither XDG_CONFIG_HOME nor HOME names a folder for autostart entries");
    const std::string text = AutostartEntryText(itemName, executablePath);
    try {
        MakeFolders(folder);
        WriteFileAtomically(folder + "/" + EntryFileName, text.data(), text.size());
    } catch (const std::system_error& e) {
        return TResult::Failure(e.what());
    }
    return TResult::Success();
}

}  // namespace tokinoe::platform
