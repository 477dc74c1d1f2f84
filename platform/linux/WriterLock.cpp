#include "platform/WriterLock.h"

#include "platform/FileIo.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
// files, which a program folder holding a user's file may not. It is the
// folder of the file the path finally leads to: two names of one file,
// through links, take one lock.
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
    const std::string target = ResolveLinks(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    Impl_->Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Impl_->Fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(Impl_->Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            // Some network file systems keep no advisory locks: reading and
            // writing go on as they did before writers took turns.
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                std::fprintf(stderr, "%s: the file system refuses locks (%s); writing without one\n",
                             path.c_str(), std::strerror(errno));
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), path);
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::system_error(EBUSY, std::generic_category(), path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TWriterLock::~TWriterLock() = default;

}  // namespace tokinoe::platform
