#include "../FileIo.h"

#include "../DataFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// The path a save through `path` has to change: symbolic links are followed,
// a relative one from the folder that holds it, to the name they finally
// lead to, which need not exist yet. The kernel allows as many hops.
std::string FollowLinks(const std::string& path)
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

// Temporary names are "<name>.tmp-<pid>-<six letters>": the pid tells a later
// save whether the writer still lives.
const char* const TempInfix = ".tmp-";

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
    if (existed && S_ISREG(previous.st_mode) && (previous.st_mode & 0222) == 0)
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
        throw TNotDurableError(errno, std::generic_category(), path);
}

// A redo copy: this header, then the new contents. It is named after the
// file it belongs to (its device and number, which an overwrite in place
// keeps), so a newer copy of the same file replaces an older one.
struct TRedoHeader {
    char Magic[8];
    std::uint64_t Device;
    std::uint64_t FileId;
    std::uint64_t Size;
};
constexpr char RedoMagic[8] = {'T', 'K', 'R', 'E', 'D', 'O', '1', '\n'};

std::string RedoPath(const std::string& folder, const struct stat& file)
{
    return folder + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + ".redo";
}

// The redo copy of an overwrite in place, written whole (and flushed, for a
// durable save) before the file is touched. Its writer holds its lock until
// the overwrite is done, so that no one else finishes it meanwhile.
struct TRedoCopy {
    TNewFile File;
    std::string Path;

    TRedoCopy(const struct stat& target, const std::vector<TConstBuffer>& parts, TDurability durability,
              const std::string& path)
    {
        const std::string folder = RedoFolder();
        if (folder.empty())
            Fail(EACCES, path);
        MakeFolders(folder);
        Path = RedoPath(folder, target);
        if (const int error = CreateNewFile(Path, File); error != 0)
            Fail(error, Path);
        TRedoHeader header {};
        std::memcpy(header.Magic, RedoMagic, sizeof header.Magic);
        header.Device = static_cast<std::uint64_t>(target.st_dev);
        header.FileId = static_cast<std::uint64_t>(target.st_ino);
        for (const TConstBuffer& part : parts)
            header.Size += part.Size;
        std::vector<TConstBuffer> all{{&header, sizeof header}};
        all.insert(all.end(), parts.begin(), parts.end());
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
    }
    // The overwrite is done: the copy is no longer needed.
    void Done() { ::unlink(Path.c_str()); }
};

// Overwrites the existing file itself, for when its folder cannot take a new
// file or the new file could not be given the old owner. Not atomic in
// itself: the redo copy written first lets RecoverFile finish an overwrite
// cut short. False, with errno set, when the file cannot be opened for
// writing.
bool WriteInPlace(const std::string& target, const std::vector<TConstBuffer>& parts,
                  TDurability durability, const std::string& path, TFileStamp& written)
{
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0)
        Fail(errno, path);
    TRedoCopy redo(file, parts, durability, path);
    written = Overwrite(fd, parts, durability, path);
    redo.Done();
    return true;
}

// After `previous` was replaced by a rename, a redo copy of it is stale.
void ForgetRedoCopy(bool existed, const struct stat& previous)
{
    const std::string folder = RedoFolder();
    if (existed && !folder.empty())
        ::unlink(RedoPath(folder, previous).c_str());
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
    const std::string target = FollowLinks(path);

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

    ForgetRedoCopy(existed, previous);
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

void RecoverFile(const std::string& path)
{
    const std::string target = FollowLinks(path);
    RemoveDeadWritersFiles(target);
    struct stat file {};
    const std::string folder = RedoFolder();
    if (folder.empty() || ::stat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return;
    const std::string redo = RedoPath(folder, file);
    // A writer killed while it wrote its redo copy left the copy unnamed:
    // the overwrite had not begun, and the copy is no use to anyone.
    RemoveDeadWritersFiles(redo);
    FileDescriptor lock(::open(redo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        Fail(errno, redo);
    }
    // Its writer is still at work, and removes it when done.
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    const TReadOnlyFile copy(redo);
    TRedoHeader header {};
    if (copy.Size() >= sizeof header)
        std::memcpy(&header, copy.Data(), sizeof header);
    // Copies are complete once they have their name; anything else there
    // is not one of ours, or not for this file.
    if (copy.Size() < sizeof header || std::memcmp(header.Magic, RedoMagic, sizeof header.Magic) != 0 ||
        header.Device != static_cast<std::uint64_t>(file.st_dev) ||
        header.FileId != static_cast<std::uint64_t>(file.st_ino) ||
        header.Size != copy.Size() - sizeof header) {
        ::unlink(redo.c_str());
        return;
    }
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(errno, path);
    Overwrite(fd, {{copy.Data() + sizeof header, static_cast<std::size_t>(header.Size)}}, TDurability::Durable,
              path);
    ::unlink(redo.c_str());
}

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(errno, path);
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        Fail(errno, path);
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR, path);
    // Pipes and devices have no length to map: they are read to their end.
    if (S_ISREG(st.st_mode)) {
        Size_ = static_cast<std::size_t>(st.st_size);
        if (Size_ == 0)
            return;
        void* map = mmap(nullptr, Size_, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
        if (map != MAP_FAILED) {
            Data_ = static_cast<const std::uint8_t*>(map);
            Mapped_ = true;
            return;
        }
    }
    Copy_.clear();
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(errno, path);
        if (n == 0)
            break;
        Copy_.insert(Copy_.end(), buffer, buffer + n);
    }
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
    s.Target = FollowLinks(path);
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
    ForgetRedoCopy(s.Existed, s.Previous);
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
