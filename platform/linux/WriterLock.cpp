#include "platform/WriterLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tokinoe::platform {

// The lock is on the file's folder, not on the file: a replace by rename
// puts a new file under the name, so a lock on the old one would hold
// nothing, and a lock file of its own would need a folder that takes new
// files, which a program folder holding a user's file may not.
struct TWriterLock::TImpl {
    int Fd = -1;
    ~TImpl()
    {
        if (Fd >= 0)
            ::close(Fd);  // releases the lock
    }
};

TWriterLock::TWriterLock(const std::string& path, int timeoutMs) : Impl_(std::make_unique<TImpl>())
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    Impl_->Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Impl_->Fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(Impl_->Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), path);
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::system_error(EBUSY, std::generic_category(), path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TWriterLock::~TWriterLock() = default;

}  // namespace tokinoe::platform
