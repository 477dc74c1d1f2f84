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

// Opens the folder that holds the marker. The user's runtime folder is
// private to the user. Without one, the marker goes into a folder of our own
// in the shared /tmp, which another user could have made first: it is used
// only if it is a real folder (no link), ours, and closed to everyone else.
// Since /tmp is sticky, nobody else can move it away once checked.
int OpenMarkerFolder(std::string& folder)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            folder = runtime;
            const int fd = ::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                throw std::system_error(errno, std::generic_category(), folder);
            return fd;
        }
    }
    folder = "/tmp/tokinoe-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), folder);
    const std::string notPrivate = folder + " はこのユーザー専用のフォルダーではありません";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link (ELOOP, or ENOTDIR with O_DIRECTORY) or a file in its place.
        if (errno == ELOOP || errno == ENOTDIR)
            throw std::system_error(EPERM, std::generic_category(), notPrivate);
        throw std::system_error(errno, std::generic_category(), folder);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        throw std::system_error(EPERM, std::generic_category(), notPrivate);
    }
    return fd;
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
    std::string folder;
    const int folderFd = OpenMarkerFolder(folder);
    const std::string path = folder + "/" + name;
    // No symlink is followed, and a child started later does not inherit the
    // descriptor: the lock belongs to the open file, so an inherited copy
    // would keep the marker alive after we end.
    const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(folderFd);
    if (fd < 0)
        throw std::system_error(openError, std::generic_category(), path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::system_error(EPERM, std::generic_category(),
                                path + " は他のユーザーのものか、普通のファイルではありません");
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
