#include "../FileIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tokinoe::platform {

namespace {

[[noreturn]] void Fail(int error, const std::string& path)
{
    throw std::system_error(error, std::generic_category(), path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : Fd_(fd) {}
    ~FileDescriptor()
    {
        if (Fd_ >= 0)
            ::close(Fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return Fd_; }
    // Closes now so that a failing close can be reported.
    int Close()
    {
        const int r = ::close(Fd_);
        Fd_ = -1;
        return r;
    }

private:
    int Fd_;
};

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(errno, path);
    std::vector<unsigned char> data(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd.Get(), data.data() + got, maxBytes - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, path);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    if (fd.Close() != 0)
        Fail(errno, path);
    return data;
}

void WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                 TDurability durability)
{
    // A file the user marked read-only stays as it is, as it would on a
    // system where such a file cannot be replaced.
    struct stat previous {};
    const bool existed = ::stat(path.c_str(), &previous) == 0;
    if (existed && S_ISREG(previous.st_mode) && (previous.st_mode & 0222) == 0)
        Fail(EACCES, path);

    std::string temp = path + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(errno, path);
    struct TempGuard {
        const std::string& Name;
        bool Keep = false;
        ~TempGuard()
        {
            if (!Keep)
                ::unlink(Name.c_str());
        }
    } guard{temp};

    // mkstemp creates the file 0600; give it the mode an ordinary new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = existed ? (previous.st_mode & 07777) : (0666 & ~mask);
    ::fchmod(fd.Get(), mode);

    for (const TConstBuffer& part : parts) {
        const auto* bytes = static_cast<const unsigned char*>(part.Data);
        std::size_t done = 0;
        while (done < part.Size) {
            const ssize_t n = ::write(fd.Get(), bytes + done, part.Size - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno, path);
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (durability == TDurability::Durable && ::fsync(fd.Get()) != 0)
        Fail(errno, path);
    if (fd.Close() != 0)
        Fail(errno, path);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        Fail(errno, path);
    guard.Keep = true;
    if (durability != TDurability::Durable)
        return;
    // Make the rename itself durable.
    FileDescriptor dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

}  // namespace tokinoe::platform
