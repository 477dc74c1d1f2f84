// Faults for the file layer's tests, preloaded (LD_PRELOAD) into the program
// under test and steered by its environment, read at every call so that a
// test can turn them on and off around one save:
//   TOKINOE_FAULT_FILE         the name (last path component) of the file
//                              whose writes the two below apply to
//   TOKINOE_FAULT_WRITE_CHUNK  each write to it takes at most this many bytes,
//                              as a disk under pressure may
//   TOKINOE_FAULT_WRITE_EIO    the Nth write to it in this process fails with
//                              EIO (1 = the first)
//   TOKINOE_FAULT_WRITE_KILL   the process is killed at the Nth write to it
//   TOKINOE_FAULT_WRITE_EIO_FROM  every write to it from the Nth on fails
//                              with EIO
//   TOKINOE_FAULT_FSYNC_DIR    "EIO": every flush of a folder fails with EIO
//   TOKINOE_FAULT_FLOCK        "ENOLCK": every flock fails so, as on a file
//                              system that keeps no locks
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Looked up by the tests to know the shim is there.
extern "C" {
__attribute__((visibility("default"))) int tokinoe_fault_shim = 1;
}

namespace {

template <typename Fn>
Fn Next(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

long EnvNumber(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : 0;
}

bool IsFaultFile(int fd)
{
    const char* wanted = std::getenv("TOKINOE_FAULT_FILE");
    if (!wanted || !*wanted)
        return false;
    char link[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
    if (n <= 0)
        return false;
    const std::string path(link, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == wanted;
}

long Writes = 0;

// -1 with errno set when this write to the fault file is the one to fail;
// otherwise how many bytes it may take (`asked` when no cap applies).
ssize_t Allowed(int fd, std::size_t asked)
{
    if (!IsFaultFile(fd))
        return static_cast<ssize_t>(asked);
    ++Writes;
    // A writer killed half-way through, its earlier writes on the disk.
    if (Writes == EnvNumber("TOKINOE_FAULT_WRITE_KILL"))
        ::raise(SIGKILL);
    const long from = EnvNumber("TOKINOE_FAULT_WRITE_EIO_FROM");
    if (Writes == EnvNumber("TOKINOE_FAULT_WRITE_EIO") || (from > 0 && Writes >= from)) {
        errno = EIO;
        return -1;
    }
    const long chunk = EnvNumber("TOKINOE_FAULT_WRITE_CHUNK");
    return static_cast<ssize_t>(chunk > 0 && static_cast<std::size_t>(chunk) < asked ? chunk : asked);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t allowed = Allowed(fd, size);
    if (allowed < 0)
        return -1;
    return real(fd, data, static_cast<size_t>(allowed));
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* vectors, int count)
{
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::size_t asked = 0;
    for (int i = 0; i < count; ++i)
        asked += vectors[i].iov_len;
    const ssize_t allowed = Allowed(fd, asked);
    if (allowed < 0)
        return -1;
    if (static_cast<std::size_t>(allowed) == asked)
        return real(fd, vectors, count);
    // A short write: the leading bytes only.
    for (int i = 0; i < count; ++i)
        if (vectors[i].iov_len > 0) {
            const iovec first{vectors[i].iov_base, std::min(vectors[i].iov_len, static_cast<std::size_t>(allowed))};
            return real(fd, &first, 1);
        }
    return 0;
}

// TOKINOE_FAULT_FLOCK=ENOLCK: a file system that keeps no locks.
__attribute__((visibility("default"))) int flock(int fd, int operation)
{
    static const auto real = Next<int (*)(int, int)>("flock");
    const char* fault = std::getenv("TOKINOE_FAULT_FLOCK");
    if (fault && std::strcmp(fault, "ENOLCK") == 0) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    const char* fault = std::getenv("TOKINOE_FAULT_FSYNC_DIR");
    struct stat st {};
    if (fault && std::strcmp(fault, "EIO") == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

}  // extern "C"
