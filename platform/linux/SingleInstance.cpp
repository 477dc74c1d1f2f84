#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tokinoe::platform {

namespace {

// The user's runtime folder is private to the user; the shared /tmp is not,
// so there the name carries the user id and the file must turn out ours.
std::string MarkerPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return std::string(runtime) + "/" + name;
    }
    return "/tmp/" + name + "-" + std::to_string(::geteuid());
}

}  // namespace

TSingleInstance::~TSingleInstance()
{
    if (Handle_ != Invalid)
        ::close(static_cast<int>(Handle_));
}

bool TSingleInstance::Acquire(const std::string& name)
{
    if (Handle_ != Invalid)
        return true;
    const std::string path = MarkerPath(name);
    // No symlink is followed, and a child started later does not inherit the
    // descriptor: the lock belongs to the open file, so an inherited copy
    // would keep the marker alive after we end.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::system_error(EPERM, std::generic_category(),
                                path + " belongs to another user or is no plain file");
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw std::system_error(error, std::generic_category(), path);
    }
    Handle_ = fd;
    return true;
}

}  // namespace tokinoe::platform
