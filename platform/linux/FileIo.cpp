#include "../FileIo.h"

#include "../DataFolder.h"
#include "../RedoCopy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <dirent.h>
#include <stdexcept>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tokinoe::platform {

namespace {

[[noreturn]] void Fail(int error, const std::string& path)
{
    throw std::system_error(error, std::generic_category(), path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : Fd_(fd) {}
    ~FileDescriptor()
    {
        if (Fd_ >= 0)
            ::close(Fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return Fd_; }
    void Reset(int fd)
    {
        if (Fd_ >= 0)
            ::close(Fd_);
        Fd_ = fd;
    }
    int Release()
    {
        const int fd = Fd_;
        Fd_ = -1;
        return fd;
    }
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

// "dir/" for "dir/name", "" for a bare name.
std::string FolderPrefix(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const std::string prefix = FolderPrefix(path);
    return prefix.empty() ? std::string(".") : prefix;
}

std::string BaseName(const std::string& path)
{
    return path.substr(FolderPrefix(path).size());
}

TNodeKind NodeKindOf(mode_t mode)
{
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return TNodeKind::Device;
    if (S_ISFIFO(mode))
        return TNodeKind::Fifo;
    if (S_ISSOCK(mode))
        return TNodeKind::Socket;
    if (S_ISDIR(mode))
        return TNodeKind::Folder;
    return TNodeKind::Other;
}

}  // namespace

namespace {

// A regular file opened for reading. A FIFO's open does not wait for a
// writer, and a device is not opened for good: neither is one of our files.
FileDescriptor OpenRegularFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(errno, path);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        Fail(errno, path);
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            Fail(EISDIR, path);
        throw TNotRegularFileError(path, NodeKindOf(st.st_mode));
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return FileDescriptor(fd.Release());
}

}  // namespace

// The kernel allows as many hops.
std::string ResolveLinks(const std::string& path)
{
    constexpr int MaxHops = 40;
    std::string current = path;
    for (int hop = 0; hop < MaxHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        if (n < 0)
            Fail(errno, path);
        if (n == static_cast<ssize_t>(sizeof target))
            Fail(ENAMETOOLONG, path);
        const std::string next(target, static_cast<std::size_t>(n));
        current = next[0] == '/' ? next : FolderPrefix(current) + next;
    }
    Fail(ELOOP, path);
}

namespace {

void WriteAll(int fd, const std::vector<TConstBuffer>& parts, const std::string& path)
{
    // Many parts a call (a bitmap comes as one part a row), and after a
    // short write the rest of the part it stopped in, then on from there.
    constexpr std::size_t MaxVectors = 1024;
    std::vector<iovec> vectors;
    vectors.reserve(std::min(parts.size(), MaxVectors));
    std::size_t next = 0;    // the first part not wholly written
    std::size_t offset = 0;  // bytes of it already written
    while (next < parts.size()) {
        vectors.clear();
        for (std::size_t i = next; i < parts.size() && vectors.size() < MaxVectors; ++i) {
            const std::size_t skip = i == next ? offset : 0;
            if (parts[i].Size > skip)
                vectors.push_back({const_cast<unsigned char*>(static_cast<const unsigned char*>(parts[i].Data)) + skip,
                                   parts[i].Size - skip});
        }
        if (vectors.empty())
            return;
        const ssize_t n = ::writev(fd, vectors.data(), static_cast<int>(vectors.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, path);
        }
        // Step over what was written, empty parts included.
        std::size_t left = static_cast<std::size_t>(n);
        while (next < parts.size() && parts[next].Size - offset <= left) {
            left -= parts[next].Size - offset;
            offset = 0;
            ++next;
        }
        offset += left;
    }
}

// Temporary names are "<name>.tokinoe-tmp-<pid>-<six letters>": ours alone
// (another program's "<name>.tmp-..." is none of our business), and the pid
// tells a later save whether the writer still lives.
const char* const TempInfix = ".tokinoe-tmp-";

std::string TempName(const std::string& target)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        static unsigned counter = 0;
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) * 2654435761u + ++counter;
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(mix);
            mix >>= 5;
        }
    }
    std::string name = target + TempInfix + std::to_string(::getpid()) + "-";
    for (unsigned char r : random)
        name += Letters[r % (sizeof Letters - 1)];
    return name;
}

// The new contents go into a new file in the target's folder. Preferably an
// unnamed one, which vanishes with its descriptor however the writer ends,
// and gets a (temporary) name only just before the rename.
struct TNewFile {
    FileDescriptor Fd;
    std::string Name;  // empty while the file has none
    ~TNewFile()
    {
        if (!Name.empty())
            ::unlink(Name.c_str());
    }
};

// 0 or the error that kept the folder from taking a new file. `access` is
// O_WRONLY, or O_RDWR for a file to be mapped.
int CreateNewFile(const std::string& target, TNewFile& file, int access = O_WRONLY)
{
    file.Fd.Reset(::open(FolderOf(target).c_str(), O_TMPFILE | access | O_CLOEXEC, 0666));
    if (file.Fd.Get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
        // A file system without unnamed files: a named one, created 0600.
        std::string name = target + TempInfix + std::to_string(::getpid()) + "-XXXXXX";
        file.Fd.Reset(::mkostemp(name.data(), O_CLOEXEC));
        if (file.Fd.Get() < 0)
            return errno;
        file.Name = name;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(file.Fd.Get(), 0666 & ~mask);
    }
    // Held while the file is written: a later save removes only unlocked
    // leftovers, so also none of a writer whose pid it cannot see.
    ::flock(file.Fd.Get(), LOCK_EX | LOCK_NB);
    return 0;
}

// Gives the unnamed file a temporary name, so that it can be renamed over
// the target.
void NameNewFile(TNewFile& file, const std::string& target, const std::string& path)
{
    if (!file.Name.empty())
        return;
    const std::string self = "/proc/self/fd/" + std::to_string(file.Fd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(target);
        int r = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT)  // no /proc
            r = ::linkat(file.Fd.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            file.Name = std::move(name);
            return;
        }
        if (errno != EEXIST)
            Fail(errno, path);
    }
    Fail(EEXIST, path);
}

// Removes the temporary files of earlier saves of `target` whose writers were
// killed. A file whose writer may still live is left alone: its pid must be
// gone and its lock free.
void RemoveDeadWritersFiles(const std::string& target)
{
    const std::string prefix = BaseName(target) + TempInfix;
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || rest.size() - dash - 1 != 6)
            continue;
        const std::string_view digits = rest.substr(0, dash);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string file(name);
        FileDescriptor fd(::openat(dirFd, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, file.c_str(), 0);
    }
    ::closedir(dir);
}

// The file a save replaces, if there is one. A file the user marked
// read-only stays as it is, as it would on a system where such a file
// cannot be replaced.
bool StatPrevious(const std::string& target, const std::string& path, struct stat& previous)
{
    const bool existed = ::stat(target.c_str(), &previous) == 0;
    if (existed && S_ISDIR(previous.st_mode))
        Fail(EISDIR, path);
    if (existed && !S_ISREG(previous.st_mode))
        throw TNotRegularFileError(path, NodeKindOf(previous.st_mode));
    if (existed && (previous.st_mode & 0222) == 0)
        Fail(EACCES, path);
    return existed;
}

// The new file takes the old one's owner, group and mode, so that a save by
// root or by a member of the file's group does not take the file away from
// its owner. False where the owner cannot be given (not root).
bool TakeOwnerAndMode(int fd, const struct stat& previous)
{
    struct stat made {};
    const bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == previous.st_uid &&
                           made.st_gid == previous.st_gid;
    const bool owned = sameOwner || ::fchown(fd, previous.st_uid, previous.st_gid) == 0;
    // After the owner: a change of owner clears the set-id bits.
    ::fchmod(fd, previous.st_mode & 07777);
    return owned;
}

// Writes `parts` over the file open in `fd` from its start and sets its length
// last, so that a file of unchanged length, such as the schedule, is never cut
// short on the way.
TFileStamp StampOf(const struct stat& st)
{
    TFileStamp stamp;
    stamp.IsFile = true;
    stamp.Device = static_cast<std::uint64_t>(st.st_dev);
    stamp.FileId = static_cast<std::uint64_t>(st.st_ino);
    stamp.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Size = static_cast<std::uint64_t>(st.st_size);
    return stamp;
}

TFileStamp StampOfOpenFile(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail(errno, path);
    return StampOf(st);
}

// The stamp of the file once overwritten.
TFileStamp Overwrite(FileDescriptor& fd, const std::vector<TConstBuffer>& parts, TDurability durability,
                     const std::string& path)
{
    WriteAll(fd.Get(), parts, path);
    off_t length = 0;
    for (const TConstBuffer& part : parts)
        length += static_cast<off_t>(part.Size);
    if (::ftruncate(fd.Get(), length) != 0)
        Fail(errno, path);
    if (durability == TDurability::Durable && ::fsync(fd.Get()) != 0)
        Fail(errno, path);
    const TFileStamp written = StampOfOpenFile(fd.Get(), path);
    if (fd.Close() != 0)
        Fail(errno, path);
    return written;
}

// Flushes the folder of `target`, which makes a rename in it durable. A
// folder that cannot be opened, or whose file system has nothing to flush,
// is no error; a failing flush is, as the rename may then not last.
void SyncFolder(const std::string& target, const std::string& path)
{
    FileDescriptor dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0 && ::fsync(dir.Get()) != 0 && errno != EINVAL)
        throw TNotDurableError(errno, path);
}

// The redo copy of a file, where every writer of it looks first: beside it.
std::string BesideCopyPath(const std::string& target)
{
    return target + ".redo";
}

// Where the folder takes no new file: the writer's own folder, the copy
// named after the file it belongs to (its device and number, which an
// overwrite in place keeps), so that a newer copy replaces an older one.
std::string UserCopyPath(const std::string& folder, const struct stat& file)
{
    return folder + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + ".redo";
}

// What tells the file a copy is made for from any other, even one made
// later under the same number.
TRedoFileId RedoIdOf(int fd, const struct stat& st)
{
    TRedoFileId id;
    id.Device = static_cast<std::uint64_t>(st.st_dev);
    id.FileId = static_cast<std::uint64_t>(st.st_ino);
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        id.BirthNs = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return id;
}

// The whole of an open file, read from its start.
std::vector<std::uint8_t> ReadWhole(int fd, const struct stat& st, const std::string& path)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(errno, path);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The redo copy of an overwrite in place, written whole (and flushed, for a
// durable save) before the file is touched: the old contents, then the new.
// Its writer holds its lock until the overwrite is done, so that no one else
// finishes it meanwhile.
struct TRedoCopy {
    TNewFile File;
    std::string Path;

    TRedoCopy(const std::string& target, int fd, const struct stat& file, const std::vector<std::uint8_t>& old,
              const std::vector<TConstBuffer>& parts, TDurability durability, const std::string& path)
    {
        std::uint64_t newSize = 0;
        for (const TConstBuffer& part : parts)
            newSize += part.Size;
        const TRedoHeader header = MakeRedoHeader(RedoIdOf(fd, file), old.size(), newSize);
        std::vector<TConstBuffer> all{{&header, sizeof header}, {old.data(), old.size()}};
        all.insert(all.end(), parts.begin(), parts.end());
        // Beside the file, readable by whoever may read the file, so that
        // every writer of it can finish it; where the folder will not have
        // it (or another user's copy there that we may not replace), the
        // user's own folder.
        try {
            if (Make(BesideCopyPath(target), all, durability, file.st_mode & 0666))
                return;
        } catch (const std::system_error& e) {
            const int error = e.code().value();
            if (error != EACCES && error != EPERM && error != EROFS)
                throw;
        }
        const std::string folder = RedoFolder();
        if (folder.empty())
            throw TNoRedoFolderError(path);
        MakeFolders(folder);
        if (!Make(UserCopyPath(folder, file), all, durability, 0))
            Fail(EACCES, Path);
    }
    // Writes the copy under `name`; false when its folder takes no new file.
    bool Make(const std::string& name, const std::vector<TConstBuffer>& all, TDurability durability, mode_t mode)
    {
        // What a first try beside the file may have left goes first.
        File.Fd.Reset(-1);
        if (!File.Name.empty())
            ::unlink(File.Name.c_str());
        File.Name.clear();
        Path = name;
        if (const int error = CreateNewFile(Path, File); error != 0) {
            if (error == EACCES || error == EPERM || error == EROFS)
                return false;
            Fail(error, Path);
        }
        if (mode != 0)
            ::fchmod(File.Fd.Get(), mode);
        WriteAll(File.Fd.Get(), all, Path);
        const bool durable = durability == TDurability::Durable;
        if (durable && ::fsync(File.Fd.Get()) != 0)
            Fail(errno, Path);
        NameNewFile(File, Path, Path);
        if (::rename(File.Name.c_str(), Path.c_str()) != 0)
            Fail(errno, Path);
        File.Name.clear();
        if (durable)
            SyncFolder(Path, Path);
        return true;
    }
    // The overwrite is done, or undone: the copy is no longer needed.
    void Done() { ::unlink(Path.c_str()); }
    // The overwrite failed and the old contents could not be put back
    // either: the copy is turned round, so that the next start puts them
    // back rather than finishing a save that was reported as failed. A copy
    // that cannot be turned round goes: a torn file is told when it is read,
    // a failed save landing later never is.
    void TurnBack()
    {
        const std::uint32_t back = static_cast<std::uint32_t>(TRedoDirection::Back);
        if (::pwrite(File.Fd.Get(), &back, sizeof back, RedoDirectionOffset) != sizeof back ||
            ::fsync(File.Fd.Get()) != 0)
            Done();
    }
};

// Overwrites the existing file itself, for when its folder cannot take a new
// file or the new file could not be given the old owner. Not atomic in
// itself: the redo copy written first lets RecoverFile finish an overwrite
// cut short, and an overwrite that fails puts the old contents back. False,
// with errno set, when the file cannot be opened for reading and writing.
bool WriteInPlace(const std::string& target, const std::vector<TConstBuffer>& parts,
                  TDurability durability, const std::string& path, TFileStamp& written)
{
    FileDescriptor fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0)
        Fail(errno, path);
    const std::vector<std::uint8_t> old = ReadWhole(fd.Get(), file, path);
    TRedoCopy redo(target, fd.Get(), file, old, parts, durability, path);
    try {
        written = Overwrite(fd, parts, durability, path);
    } catch (const std::system_error&) {
        try {
            FileDescriptor again(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
            if (again.Get() < 0)
                Fail(errno, path);
            Overwrite(again, {{old.data(), old.size()}}, TDurability::Durable, path);
            redo.Done();
        } catch (const std::system_error&) {
            redo.TurnBack();
        }
        throw;
    }
    redo.Done();
    return true;
}

// After `previous` was replaced by a rename, a redo copy of it is stale.
void ForgetRedoCopy(const std::string& target, bool existed, const struct stat& previous)
{
    if (!existed)
        return;
    ::unlink(BesideCopyPath(target).c_str());
    if (const std::string folder = RedoFolder(); !folder.empty())
        ::unlink(UserCopyPath(folder, previous).c_str());
}

// "YYYYMMDD-HHMMSS" of the local time now, for names of kept files.
std::string NowForName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Keeps `size` bytes in a new file "<base>.<what>-<time>" (a number added
// when that is taken) in `folder`, with `mode`; its path, or empty.
std::string KeepAside(const std::string& folder, const std::string& base, const std::string& what,
                      const std::uint8_t* data, std::size_t size, mode_t mode)
{
    const std::string stem = folder + base + "." + what + "-" + NowForName();
    for (int n = 1; n < 100; ++n) {
        const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        try {
            WriteAll(fd.Get(), {{data, size}}, name);
            if (::fsync(fd.Get()) != 0 || fd.Close() != 0)
                Fail(errno, name);
        } catch (const std::system_error&) {
            ::unlink(name.c_str());
            return {};
        }
        return name;
    }
    return {};
}

// Applies the redo copy `redo` to `target` where it fits, or sets it aside.
void ApplyRedoCopy(const std::string& redo, const std::string& target, const std::string& path,
                   std::uint64_t kindSize, TRecovery& result)
{
    FileDescriptor lock(::open(redo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.Get() < 0) {
        // None; or another user's that we may not read, which we can
        // neither finish nor judge: the file is read as it is.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
            return;
        Fail(errno, redo);
    }
    struct stat copyStat {};
    if (::fstat(lock.Get(), &copyStat) != 0 || !S_ISREG(copyStat.st_mode))
        return;
    // Its writer is still at work, and removes it when done.
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return;
    const TReadOnlyFile copy(redo);
    FileDescriptor fileFd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fileFd.Get() < 0)
        Fail(errno, path);
    struct stat fileStat {};
    if (::fstat(fileFd.Get(), &fileStat) != 0)
        Fail(errno, path);
    const std::vector<std::uint8_t> current = ReadWhole(fileFd.Get(), fileStat, path);
    const TRedoPlan plan = PlanRedo(copy.Data(), copy.Size(), RedoIdOf(fileFd.Get(), fileStat), current.data(),
                                    current.size(), kindSize);
    switch (plan.Verdict) {
    case TRedoVerdict::Done:
        ::unlink(redo.c_str());
        return;
    case TRedoVerdict::Apply: {
        FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0) {
            const int error = errno;
            if (error != EACCES && error != EPERM && error != EROFS)
                Fail(error, path);
            // Not ours to finish: a whole version is read as it is, a mix
            // never.
            if (plan.Whole)
                return;
            throw TTornFileError(path, redo);
        }
        Overwrite(fd, {{plan.Contents, plan.Size}}, TDurability::Durable, path);
        ::unlink(redo.c_str());
        result.Outcome = plan.Back ? TRecovery::TOutcome::RolledBack : TRecovery::TOutcome::Finished;
        return;
    }
    case TRedoVerdict::Damaged:
    case TRedoVerdict::OtherFile:
    case TRedoVerdict::WrongSize:
    case TRedoVerdict::Changed:
        break;
    }
    // Never applied; what it would have written is kept where it was, under
    // a name that says so, for the user to look at.
    result.Outcome = TRecovery::TOutcome::SetAside;
    result.Reason = RedoVerdictText(plan.Verdict);
    result.SetAsidePath = KeepAside(FolderPrefix(redo), BaseName(target), plan.AsideName, plan.Aside,
                                    plan.AsideSize, copyStat.st_mode & 0666);
    if (result.SetAsidePath.empty()) {
        result.SetAsidePath = redo;
        result.Reason += "; it could not be set aside and stays where it is";
        return;
    }
    ::unlink(redo.c_str());
}

}  // namespace

std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    FileDescriptor fd = OpenRegularFile(path);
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

TFileStamp StampOfFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return StampOf(st);
}

TFileStamp WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                               TDurability durability)
{
    // Saving through a link changes the file it leads to; the link stays.
    const std::string target = ResolveLinks(path);

    struct stat previous {};
    const bool existed = StatPrevious(target, path, previous);

    TFileStamp written;
    TNewFile file;
    if (const int error = CreateNewFile(target, file); error != 0) {
        // A folder closed to new files may still hold a file we may write.
        if (existed && (error == EACCES || error == EPERM)) {
            if (WriteInPlace(target, parts, durability, path, written))
                return written;
            Fail(errno, path);
        }
        Fail(error, path);
    }

    // Where the old owner cannot be kept, the file is written in place
    // instead, which keeps it; only if we may not write it either is it
    // replaced by a file of our own, as the folder lets us.
    if (existed && !TakeOwnerAndMode(file.Fd.Get(), previous) &&
        WriteInPlace(target, parts, durability, path, written))
        return written;

    WriteAll(file.Fd.Get(), parts, path);
    if (durability == TDurability::Durable && ::fsync(file.Fd.Get()) != 0)
        Fail(errno, path);
    // A rename keeps the file's identity and time of writing.
    written = StampOfOpenFile(file.Fd.Get(), path);
    NameNewFile(file, target, path);
    if (file.Fd.Close() != 0)
        Fail(errno, path);
    if (::rename(file.Name.c_str(), target.c_str()) != 0)
        Fail(errno, path);
    file.Name.clear();

    ForgetRedoCopy(target, existed, previous);
    RemoveDeadWritersFiles(target);
    if (durability == TDurability::Durable)
        SyncFolder(target, path);
    return written;
}

std::string RedoFolder()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "/tokinoe/redo/";
}

std::string KeepCopyOfFile(const std::string& path, const std::string& what, const std::string& otherFolder)
{
    const std::string target = ResolveLinks(path);
    const TReadOnlyFile file(target);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        Fail(errno, path);
    std::string kept = KeepAside(FolderPrefix(target), BaseName(target), what, file.Data(), file.Size(),
                                 st.st_mode & 0666);
    if (kept.empty() && !otherFolder.empty()) {
        MakeFolders(otherFolder);
        kept = KeepAside(otherFolder, BaseName(target), what, file.Data(), file.Size(), st.st_mode & 0666);
    }
    if (kept.empty())
        Fail(errno ? errno : EACCES, path);
    return kept;
}

TRecovery RecoverFile(const std::string& path, std::uint64_t kindSize)
{
    const std::string target = ResolveLinks(path);
    RemoveDeadWritersFiles(target);
    TRecovery result;
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return result;
    std::vector<std::string> copies{BesideCopyPath(target)};
    if (const std::string folder = RedoFolder(); !folder.empty())
        copies.push_back(UserCopyPath(folder, file));
    for (const std::string& redo : copies) {
        // A writer killed while it wrote its redo copy left the copy
        // unnamed: the overwrite had not begun, and the copy is no use.
        RemoveDeadWritersFiles(redo);
        ApplyRedoCopy(redo, target, path, kindSize, result);
    }
    return result;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    FileDescriptor fd = OpenRegularFile(path);
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        Fail(errno, path);
    Size_ = static_cast<std::size_t>(st.st_size);
    if (Size_ == 0)
        return;
    void* map = mmap(nullptr, Size_, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (map != MAP_FAILED) {
        Data_ = static_cast<const std::uint8_t*>(map);
        Mapped_ = true;
        return;
    }
    // No mapping (a file system without one): read in whole.
    Copy_ = ReadWhole(fd.Get(), st, path);
    Size_ = Copy_.size();
    Data_ = Size_ ? Copy_.data() : nullptr;
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (Mapped_)
        munmap(const_cast<std::uint8_t*>(Data_), Size_);
}

struct TFileReplacement::TImpl {
    std::string Path;
    std::string Target;
    std::size_t Size = 0;
    TDurability Durability = TDurability::Durable;
    TNewFile File;
    std::uint8_t* Map = nullptr;          // the new file, mapped
    std::vector<std::uint8_t> Memory;     // or the contents, written at Commit
    bool Committed = false;
    bool Existed = false;
    struct stat Previous {};  // the file replaced, where Existed

    // Maps the new file; false where the new contents cannot be the file
    // itself (the folder takes no new file, the owner cannot be kept, the
    // file system cannot reserve space), which Commit then handles as
    // WriteFileAtomically does.
    bool MapNewFile()
    {
        Existed = StatPrevious(Target, Path, Previous);
        if (Size == 0 || CreateNewFile(Target, File, O_RDWR) != 0)
            return false;
        if (Existed && !TakeOwnerAndMode(File.Fd.Get(), Previous))
            return false;
        // Reserved now: a mapping past the free space would fault as it is
        // written instead of failing here.
        if (const int error = ::posix_fallocate(File.Fd.Get(), 0, static_cast<off_t>(Size)); error != 0) {
            if (error == EOPNOTSUPP || error == EINVAL)
                return false;
            Fail(error, Path);
        }
        void* map = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, File.Fd.Get(), 0);
        if (map == MAP_FAILED)
            return false;
        Map = static_cast<std::uint8_t*>(map);
        return true;
    }
};

TFileReplacement::TFileReplacement(const std::string& path, std::size_t size, TDurability durability)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    s.Path = path;
    s.Size = size;
    s.Durability = durability;
    s.Target = ResolveLinks(path);
    if (!s.MapNewFile()) {
        s.File.Fd.Reset(-1);
        if (!s.File.Name.empty())
            ::unlink(s.File.Name.c_str());
        s.File.Name.clear();
        s.Memory.assign(size, 0);
    }
}

TFileReplacement::~TFileReplacement()
{
    if (Impl_->Map)
        ::munmap(Impl_->Map, Impl_->Size);
}

std::uint8_t* TFileReplacement::Data()
{
    return Impl_->Map ? Impl_->Map : Impl_->Memory.data();
}

std::size_t TFileReplacement::Size() const
{
    return Impl_->Size;
}

void TFileReplacement::Commit()
{
    TImpl& s = *Impl_;
    if (s.Committed)
        throw std::logic_error("TFileReplacement: committed twice");
    s.Committed = true;
    if (!s.Map) {
        WriteFileAtomically(s.Path, s.Memory.data(), s.Memory.size(), s.Durability);
        return;
    }
    const bool durable = s.Durability == TDurability::Durable;
    // The mapping's pages are the file's own: fsync covers them.
    ::munmap(s.Map, s.Size);
    s.Map = nullptr;
    if (durable && ::fsync(s.File.Fd.Get()) != 0)
        Fail(errno, s.Path);
    NameNewFile(s.File, s.Target, s.Path);
    if (s.File.Fd.Close() != 0)
        Fail(errno, s.Path);
    if (::rename(s.File.Name.c_str(), s.Target.c_str()) != 0)
        Fail(errno, s.Path);
    s.File.Name.clear();
    ForgetRedoCopy(s.Target, s.Existed, s.Previous);
    RemoveDeadWritersFiles(s.Target);
    if (durable)
        SyncFolder(s.Target, s.Path);
}

void ForgetMappedPages(const void* start, std::size_t bytes)
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    // On a file mapping that was never written, MADV_DONTNEED only drops the
    // mapping's pages: the next read maps the file's cached pages again.
    if (from < to)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace tokinoe::platform
