#include "../ExecutableFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tokinoe::platform {

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
        throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::string ExecutableFolder()
{
    const std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

namespace {

// The file `path` finally leads to, or empty when it leads nowhere.
std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

std::string LaunchCommand(const std::string& executablePath, const std::string& command)
{
    const std::string self = RealPath(executablePath);
    if (command.empty() || self.empty())
        return executablePath;
    const std::string folder = executablePath.substr(0, executablePath.rfind('/') + 1);
    const std::string candidate = folder + command;
    if (RealPath(candidate) != self)
        return executablePath;
    // "/usr/lib/tokinoe/../../bin/tokinoe" is shown as "/usr/bin/tokinoe",
    // unless a link among the folders makes the short form lead elsewhere.
    const std::string tidy = std::filesystem::path(candidate).lexically_normal().string();
    return RealPath(tidy) == self ? tidy : candidate;
}

}  // namespace tokinoe::platform
