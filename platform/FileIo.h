// Whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tokinoe::platform {

// Reads at most `maxBytes` from the start of the file, opened for reading
// only. Throws std::system_error naming the file on any failure, and
// TNotRegularFileError for a device, a FIFO or a socket (never waited on).
std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes);

// The path that `path` finally leads to through symbolic links (followed
// from the folder that holds each), which need not exist itself. Throws
// std::system_error (ELOOP) for a loop.
std::string ResolveLinks(const std::string& path);

// What a path leads to when it is not a regular file.
enum class TNodeKind { Device, Fifo, Socket, Folder, Other };

// A path that leads to something other than a regular file: a writer never
// replaces it, and a reader of one of our files never waits on it.
class TNotRegularFileError : public std::system_error {
public:
    TNotRegularFileError(const std::string& path, TNodeKind kind);
    const char* what() const noexcept override { return What_.c_str(); }
    const std::string& Path() const { return Path_; }
    TNodeKind Kind() const { return Kind_; }

private:
    std::string Path_;
    TNodeKind Kind_;
    std::string What_;
};

// A whole file opened for reading: its bytes are mapped into memory where
// the system allows it, else read in. Throws std::system_error naming the
// file when it cannot be opened or read (a folder included). An empty file
// has no bytes and a null Data().
class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const std::string& path);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    const std::uint8_t* Data() const { return Data_; }
    std::size_t Size() const { return Size_; }
    // Whether Data() is a mapping, which ForgetMappedPages applies to.
    bool Mapped() const { return Mapped_; }

private:
    const std::uint8_t* Data_ = nullptr;
    std::size_t Size_ = 0;
    bool Mapped_ = false;
    std::vector<std::uint8_t> Copy_;
};

// Tells the system that the pages of a read-only file mapping within
// [start, start + bytes) will not be read again soon: they leave the
// process's resident memory, and a later read brings them back from the
// file (or the system's cache of it). Pages only partly inside are kept.
// A hint: nothing is reported.
void ForgetMappedPages(const void* start, std::size_t bytes);

// What tells one version of a file from another without reading it: which
// file the name leads to (a replace-by-rename gives a new one) and when and
// to what length it was last written (an overwrite in place keeps the file).
struct TFileStamp {
    bool IsFile = false;  // a regular file is there; the rest is then zero
    std::uint64_t Device = 0;
    std::uint64_t FileId = 0;
    std::int64_t ModifiedNs = 0;
    std::uint64_t Size = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file `path` leads to, links followed. A missing path, or
// one that is not a regular file, gives a stamp with IsFile false.
TFileStamp StampOfFile(const std::string& path);

enum class TDurability {
    Durable,  // flushed to disk before the rename: survives a power cut
    Atomic,   // only the rename: readers see the old or the new file whole
};

// Thrown when the new contents are in place but the system reported an error
// while making that last (the folder's flush after the rename): a power cut
// may still bring the previous file back.
class TNotDurableError : public std::system_error {
public:
    TNotDurableError(int error, const std::string& path);
    const char* what() const noexcept override { return What_.c_str(); }
    const std::string& Path() const { return Path_; }

private:
    std::string Path_;
    std::string What_;
};

// An overwrite in place refused because no redo copy could be kept: the
// file's folder takes no new file and the environment names no folder of
// the user's. The file itself is left as it was.
class TNoRedoFolderError : public std::system_error {
public:
    explicit TNoRedoFolderError(const std::string& path);
    const char* what() const noexcept override { return What_.c_str(); }
    const std::string& Path() const { return Path_; }

private:
    std::string Path_;
    std::string What_;
};

// The file's last save in place was cut short, and this program cannot
// finish it (it may not write the file): the file is a mix of two versions
// and is not read. `Copy` is the redo copy that would finish it.
class TTornFileError : public std::system_error {
public:
    TTornFileError(const std::string& path, std::string copy);
    const char* what() const noexcept override { return What_.c_str(); }
    const std::string& Path() const { return Path_; }
    const std::string& Copy() const { return Copy_; }

private:
    std::string Path_;
    std::string Copy_;
    std::string What_;
};

// Replaces `path` with `size` bytes: they are written to a new file in the
// same folder and renamed over `path`. On any failure of that `path` keeps its
// previous contents and std::system_error is thrown naming the file; a failure
// once the new file is in place is a TNotDurableError. A file whose write
// permissions were all removed is refused (EACCES) rather than replaced.
// - A symbolic link stays a link: the file it leads to (through any chain of
//   links, even one that does not exist yet) is the one replaced.
// - The file keeps its owner, group and mode; a new file gets 0666 less the
//   umask.
// - A path that leads to a device, a FIFO or a socket is refused
//   (TNotRegularFileError) and left as it is.
// - Where the folder takes no new file, or the new file cannot be given the
//   old owner and group (a writer who is not root), a file the writer may
//   write is overwritten in place instead, which keeps everything about the
//   file. The old and the new contents are first written whole to a redo
//   copy, beside the file where its folder takes one (so that every writer
//   of the file finds it), else in the user's own folder (RedoFolder); only
//   then is the file overwritten, and the copy goes once that is done. An
//   overwrite cut short (the writer killed, the machine down) leaves the
//   copy, and RecoverFile finishes it: the file is then wholly new. An
//   overwrite that fails with an error puts the old contents back before
//   the error is thrown (or, where even that fails, leaves the copy turned
//   round, so that RecoverFile puts them back): a save reported as failed
//   never lands later. Without any place for the copy such a file is
//   refused (TNoRedoFolderError) and left as it is.
// - A killed writer leaves no temporary file behind (where the file system
//   has unnamed files), and a later save, or RecoverFile, removes those of
//   our writers that are provably gone; files of the same name but not of
//   our making stay.
// The contents may come as pieces written one after another, so a caller
// need not assemble a large file in memory first.
struct TConstBuffer {
    const void* Data;
    std::size_t Size;
};
// Returns the stamp of the file written, taken from that file itself before
// it went in place: a later look at the name may already find another
// writer's file.
TFileStamp WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                               TDurability durability = TDurability::Durable);

inline TFileStamp WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                                      TDurability durability = TDurability::Durable)
{
    return WriteFileAtomically(path, std::vector<TConstBuffer>{{data, size}}, durability);
}

// What RecoverFile did.
struct TRecovery {
    enum class TOutcome {
        Nothing,     // no copy applied to the file
        Finished,    // an overwrite cut short was finished
        RolledBack,  // a failed save's old contents were put back
        SetAside,    // a copy that no longer fits the file was set aside
    };
    TOutcome Outcome = TOutcome::Nothing;
    // For SetAside: the file that now holds that copy's new contents, and
    // why it was not applied (English, for the error output).
    std::string SetAsidePath;
    std::string Reason;
};

// What a program does with a file it keeps before it first reads it: an
// overwrite in place of the file that was cut short is finished from its redo
// copy (beside the file, or in the user's folder), and the temporary files
// that killed writers of ours left beside it are removed (never those of a
// writer that may still live). A redo copy whose writer is still at work is
// left to it. A copy is applied only to the file it was made for, while that
// file holds the copy's old contents, its new ones or a mix of the two block
// by block, and (with `kindSize` not 0) only when its new contents are
// `kindSize` bytes; any other copy is set aside: its new contents are kept
// in a file beside the copy, "NAME.unapplied-YYYYMMDD-HHMMSS", and the copy
// goes. Throws TTornFileError when the file is such a mix and cannot be
// written here, and std::system_error naming the file when an overwrite
// cannot be finished: the copy then stays for the next try.
TRecovery RecoverFile(const std::string& path, std::uint64_t kindSize = 0);

// Keeps the bytes of the file `path` leads to in a new file
// "NAME.<what>-YYYYMMDD-HHMMSS" beside it (a number added when that is
// taken), or in `otherFolder` (ending with a separator; made when missing)
// when its folder takes no new file, with the file's mode. Returns the new
// file's path; throws std::system_error naming the file when it cannot be
// read or neither folder takes the copy.
std::string KeepCopyOfFile(const std::string& path, const std::string& what, const std::string& otherFolder);

// The folder of the redo copies: the user's own, "tokinoe/redo" in the
// user's configuration folder; empty when the environment names none.
std::string RedoFolder();

// The new contents of a file, made in memory that is, where the system
// allows, the new file itself (a file beside it, mapped), and then put in
// place as WriteFileAtomically puts them: nothing is copied at the end, and
// the pages are filled by whoever writes them. Until Commit `path` keeps its
// contents, and an object destroyed without Commit leaves nothing behind.
// Throws std::system_error naming the file, as WriteFileAtomically does
// (here or at Commit); the space is reserved here, so a full disk is an
// error and never a fault while the memory is written.
class TFileReplacement {
public:
    TFileReplacement(const std::string& path, std::size_t size,
                     TDurability durability = TDurability::Durable);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The new contents, Size() bytes, all zero at first.
    std::uint8_t* Data();
    std::size_t Size() const;
    // Puts the contents in place; once.
    void Commit();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe::platform
