/*
 * Finds the user's configuration folder from the environment, tests whether folders and files can
 * be written, and makes missing folders. SystemDataFolderProbe only packs the tests and the lookup
 * into callbacks; nothing is asked of the system until one is called, and each call asks again. An
 * empty string from UserConfigFolder means that no folder is known, and UserFolder passes it on.
 */
#include "platform/DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tokinoe::platform {

namespace {

// Asked of the effective user, the one whose rights the saves will have.
bool Allowed(const std::string& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

TDataFolderProbe SystemDataFolderProbe()
{
    TDataFolderProbe probe;
    probe.FolderWritable = [](const std::string& folder) {
        struct stat st {};
        // Making a file in a folder takes both write and search rights.
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Allowed(folder, W_OK | X_OK);
    };
    probe.FileWritable = [](const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Allowed(file, R_OK | W_OK);
    };
    probe.UserFolder = [] {
        const std::string config = UserConfigFolder();
        return config.empty() ? config : config + "/tokinoe/";
    };
    return probe;
}

std::string UserConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over, and HOME is tried next.
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

const char* UserFolderWording()
{
    return "$XDG_CONFIG_HOME/tokinoe, by default ~/.config/tokinoe";
}

void MakeFolders(const std::string& folder)
{
    // Goes down from the top: /a/b/c makes /a, then /a/b, then /a/b/c, where npos lets substr take
    // the whole path. An empty path makes nothing.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0) {
            // Kept before stat can overwrite errno.
            const int error = errno;
            struct stat st {};
            // An existing folder is fine; anything else in the way, or a
            // folder we may not look into, is the error.
            if (error != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw std::system_error(error == EEXIST ? ENOTDIR : error, std::generic_category(),
                                        part);
        }
        if (slash == std::string::npos || slash + 1 == folder.size())
            return;
    }
}

}  // namespace tokinoe::platform
