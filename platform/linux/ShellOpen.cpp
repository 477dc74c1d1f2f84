#include "platform/ShellOpen.h"

#include "platform/linux/Process.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tokinoe::platform {

namespace {

// The desktop's own way to open a file or a link with the user's choice of
// application, whatever the desktop.
constexpr const char* Opener = "xdg-open";
// How long the opener is watched for an early failure: a click waits so long
// at most.
constexpr int WatchMs = 1500;

TResult HandToDesktop(const std::string& target)
{
    const std::string opener = FindProgram(Opener);
    if (opener.empty())
        return TResult::Failure(target + ": " + Opener + " is not installed, so it cannot be opened");
    // It ends at once with status 3 or 4 when nothing is set up to open
    // the target or the application failed; a browser it waits on is left
    // to run.
    int status = -1;
    const TResult started = SpawnDetachedWatched({opener, target}, WatchMs, &status);
    if (started || status < 0)
        return started;
    switch (status) {
    case 3: return TResult::Failure(target + ": " + Opener + " found no application to open it with (exit status 3)");
    case 4: return TResult::Failure(target + ": the application " + Opener + " chose failed to open it (exit status 4)");
    default: return started;
    }
}

}  // namespace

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

    return HandToDesktop(literal);
}

TResult OpenLink(const std::string& url)
{
    // A link is one argument to the opener, never an option of it.
    if (url.empty() || url.front() == '-')
        return TResult::Failure("\"" + url + "\" is not a link");
    return HandToDesktop(url);
}

std::string MissingDesktopOpener()
{
    return FindProgram(Opener).empty() ? std::string(Opener) + " (xdg-utils)" : std::string();
}

}  // namespace tokinoe::platform
