#include "../ExecutableFolder.h"

#include <cerrno>
#include <climits>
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

}  // namespace tokinoe::platform
