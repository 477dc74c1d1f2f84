#include "platform/ShellOpen.h"

#include "platform/linux/Process.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tokinoe::platform {

TResult OpenAsShell(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return TResult::Failure(path + ": " + std::strerror(path.empty() ? ENOENT : errno));

    // A name without a slash would be looked up along PATH by exec, and one
    // starting with '-' would read as an option to the opener.
    const std::string literal = path.find('/') == std::string::npos || path.front() == '-'
                                    ? "./" + path
                                    : path;
    if (S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
        return SpawnDetached({literal});

    const std::string opener = FindProgram("xdg-open");
    if (opener.empty())
        return TResult::Failure(path + ": xdg-open is not installed, so the file cannot be opened");
    return SpawnDetached({opener, literal});
}

}  // namespace tokinoe::platform
