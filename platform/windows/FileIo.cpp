#include "../FileIo.h"

#include "../DataFolder.h"
#include "Text.h"

#include <algorithm>
#include <stdexcept>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <windows.h>
#include <aclapi.h>

namespace tokinoe::platform {

namespace {

[[noreturn]] void Fail(DWORD error, const std::string& path)
{
    throw std::system_error(static_cast<int>(error), std::system_category(), path);
}

[[noreturn]] void Fail(const std::string& path)
{
    Fail(GetLastError(), path);
}

struct Handle {
    HANDLE H;
    ~Handle()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
};

struct LocalMemory {
    PSECURITY_DESCRIPTOR P = nullptr;
    ~LocalMemory()
    {
        if (P)
            LocalFree(P);
    }
};

// The file a save through `path` has to change: a symbolic link (or a chain
// of them) is followed to the file it leads to. A link whose target does not
// exist yet is replaced itself, as the system offers no plain way to read it.
std::wstring FollowLinks(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    Handle f{CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(f.H, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(f.H, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= final.size())
        return path;
    final.resize(n);
    return final;
}

void WriteAll(HANDLE h, const std::vector<TConstBuffer>& parts, const std::string& path)
{
    for (const TConstBuffer& part : parts) {
        const auto* bytes = static_cast<const unsigned char*>(part.Data);
        std::size_t done = 0;
        while (done < part.Size) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(part.Size - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(h, bytes + done, chunk, &written, nullptr))
                Fail(path);
            done += written;
        }
    }
}

bool SetDeleteOnClose(HANDLE h, bool on)
{
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

// Temporary names are "<name>.tmp-<pid>-<n>": the pid tells a later save
// whether the writer still lives.
std::wstring TempPrefix(const std::wstring& target)
{
    return target + L".tmp-";
}

bool ProcessIsGone(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

// Removes the temporary files of earlier saves of `target` whose writers
// were killed, and none whose writer may still live.
void RemoveDeadWritersFiles(const std::wstring& target)
{
    const std::wstring prefix = TempPrefix(target);
    const auto slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring namePrefix = prefix.substr(folder.size());
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        const auto dash = name.find(L'-', namePrefix.size());
        if (dash == std::wstring::npos || dash == namePrefix.size() || dash - namePrefix.size() > 10)
            continue;
        unsigned long long pid = 0;
        bool digits = true;
        for (std::size_t i = namePrefix.size(); i < dash && digits; ++i) {
            digits = name[i] >= L'0' && name[i] <= L'9';
            pid = pid * 10 + static_cast<unsigned>(name[i] - L'0');
        }
        if (!digits || pid > MAXDWORD)
            continue;
        if (pid != GetCurrentProcessId() && ProcessIsGone(static_cast<DWORD>(pid)))
            DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Writes `parts` over the open file from its start, then sets its length.
TFileStamp StampOfHandle(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    TFileStamp stamp;
    stamp.IsFile = true;
    stamp.Device = info.dwVolumeSerialNumber;
    stamp.FileId = join(info.nFileIndexHigh, info.nFileIndexLow);
    // 100-nanosecond ticks.
    stamp.ModifiedNs = static_cast<std::int64_t>(
        join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100);
    stamp.Size = join(info.nFileSizeHigh, info.nFileSizeLow);
    return stamp;
}

void Overwrite(HANDLE h, const std::vector<TConstBuffer>& parts, TDurability durability,
               const std::string& path)
{
    WriteAll(h, parts, path);
    if (!SetEndOfFile(h))
        Fail(path);
    if (durability == TDurability::Durable && !FlushFileBuffers(h))
        Fail(path);
}

// A redo copy: this header, then the new contents. It is named after the file
// it belongs to (its volume and file index, which an overwrite keeps).
struct TRedoHeader {
    char Magic[8];
    std::uint64_t Volume;
    std::uint64_t FileId;
    std::uint64_t Size;
};
constexpr char RedoMagic[8] = {'T', 'K', 'R', 'E', 'D', 'O', '1', '\n'};

struct TFileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t FileId = 0;
};

bool IdentityOf(HANDLE h, TFileIdentity& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return false;
    id.Volume = info.dwVolumeSerialNumber;
    id.FileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

std::wstring RedoPath(const std::string& folder, const TFileIdentity& id)
{
    return WideFromUtf8(folder + std::to_string(id.Volume) + "-" + std::to_string(id.FileId) + ".redo");
}

// The redo copy of an overwrite in place, written whole (and flushed, for a
// durable save) before the file is touched. It stays open without sharing
// its deletion until the overwrite is done, so that no one else finishes it
// meanwhile.
struct TRedoCopy {
    Handle Held{INVALID_HANDLE_VALUE};
    std::wstring Path;

    TRedoCopy(const TFileIdentity& target, const std::vector<TConstBuffer>& parts, TDurability durability,
              const std::string& path)
    {
        const std::string folder = RedoFolder();
        if (folder.empty())
            Fail(ERROR_ACCESS_DENIED, path);
        MakeFolders(folder);
        Path = RedoPath(folder, target);
        const std::wstring temp = Path + L".tmp-" + std::to_wstring(GetCurrentProcessId());
        {
            Handle f{CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)};
            if (f.H == INVALID_HANDLE_VALUE)
                Fail(path);
            SetDeleteOnClose(f.H, true);
            TRedoHeader header{};
            std::memcpy(header.Magic, RedoMagic, sizeof header.Magic);
            header.Volume = target.Volume;
            header.FileId = target.FileId;
            for (const TConstBuffer& part : parts)
                header.Size += part.Size;
            std::vector<TConstBuffer> all{{&header, sizeof header}};
            all.insert(all.end(), parts.begin(), parts.end());
            WriteAll(f.H, all, path);
            if (durability == TDurability::Durable && !FlushFileBuffers(f.H))
                Fail(path);
            if (!SetDeleteOnClose(f.H, false))
                Fail(path);
        }
        if (!MoveFileExW(temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            DeleteFileW(temp.c_str());
            Fail(error, path);
        }
        Held.H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The overwrite is done: the copy is no longer needed.
    void Done()
    {
        if (Held.H != INVALID_HANDLE_VALUE)
            CloseHandle(Held.H);
        Held.H = INVALID_HANDLE_VALUE;
        DeleteFileW(Path.c_str());
    }
};

// Overwrites the existing file itself, for when its folder cannot take a new
// file or the new file cannot be given the old owner. Not atomic in itself:
// the redo copy written first lets RecoverFile finish an overwrite cut short.
// False when the file cannot be opened for writing.
bool WriteInPlace(const std::wstring& target, const std::vector<TConstBuffer>& parts,
                  TDurability durability, const std::string& path, TFileStamp& written)
{
    Handle f{CreateFileW(target.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        return false;
    TFileIdentity id;
    if (!IdentityOf(f.H, id))
        Fail(path);
    TRedoCopy redo(id, parts, durability, path);
    Overwrite(f.H, parts, durability, path);
    written = StampOfHandle(f.H);
    redo.Done();
    return true;
}

// Gives the new file the old one's owner, group and access list. False when
// that is not allowed.
bool TakeOverSecurity(HANDLE from, HANDLE to)
{
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    LocalMemory old;
    if (GetSecurityInfo(from, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                            DACL_SECURITY_INFORMATION,
                        &owner, &group, &dacl, nullptr, &old.P) != ERROR_SUCCESS)
        return false;
    PSID newOwner = nullptr;
    LocalMemory made;
    if (GetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &newOwner, nullptr,
                        nullptr, nullptr, &made.P) != ERROR_SUCCESS)
        return false;
    if (!EqualSid(owner, newOwner) &&
        SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                        owner, group, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(old.P, &control, &revision);
    const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED)
                                                ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION;
    return SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                           nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    Handle f{CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        Fail(path);
    std::vector<unsigned char> data(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        DWORD n = 0;
        if (!ReadFile(f.H, data.data() + got, static_cast<DWORD>(maxBytes - got), &n, nullptr))
            Fail(path);
        if (n == 0)
            break;
        got += n;
    }
    data.resize(got);
    return data;
}

TFileStamp StampOfFile(const std::string& path)
{
    // No access rights asked: the stamp can be read while another program
    // holds the file open for writing.
    Handle f{CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        return {};
    return StampOfHandle(f.H);
}

TFileStamp WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                               TDurability durability)
{
    // Saving through a link changes the file it leads to; the link stays.
    const std::wstring target = FollowLinks(WideFromUtf8(path));
    TFileStamp written;

    // A file the user marked read-only stays as it is.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY))
        Fail(ERROR_ACCESS_DENIED, path);

    // The new file is marked for deletion until just before the rename, so a
    // writer killed on the way leaves nothing behind.
    std::wstring temp;
    Handle f{INVALID_HANDLE_VALUE};
    for (unsigned attempt = 0; f.H == INVALID_HANDLE_VALUE; ++attempt) {
        temp = TempPrefix(target) + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring((GetTickCount64() + attempt) % 1000000);
        f.H = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                          0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.H != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS && attempt < 100)
            continue;
        // A folder closed to new files may still hold a file we may write.
        if (existed && error == ERROR_ACCESS_DENIED) {
            if (WriteInPlace(target, parts, durability, path, written))
                return written;
            Fail(path);
        }
        Fail(error, path);
    }
    if (!SetDeleteOnClose(f.H, true))
        Fail(path);

    if (existed) {
        // The new file takes the old one's owner, group, access list and
        // attributes; where that is not allowed the file is written in place,
        // which keeps them, or else replaced by a file of our own.
        Handle old{CreateFileW(target.c_str(), READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        if ((old.H == INVALID_HANDLE_VALUE || !TakeOverSecurity(old.H, f.H)) &&
            WriteInPlace(target, parts, durability, path, written))
            return written;
        FILE_BASIC_INFO basic{};
        if (GetFileInformationByHandleEx(f.H, FileBasicInfo, &basic, sizeof basic)) {
            basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                 FILE_ATTRIBUTE_ARCHIVE |
                                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(f.H, FileBasicInfo, &basic, sizeof basic);
        }
    }

    // A redo copy of the file replaced is stale once the rename is done.
    TFileIdentity previous;
    bool known = false;
    if (existed) {
        Handle old{CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        known = old.H != INVALID_HANDLE_VALUE && IdentityOf(old.H, previous);
    }

    WriteAll(f.H, parts, path);
    if (durability == TDurability::Durable && !FlushFileBuffers(f.H))
        Fail(path);
    if (!SetDeleteOnClose(f.H, false))
        Fail(path);
    // A rename keeps the file's identity and time of writing.
    written = StampOfHandle(f.H);
    CloseHandle(f.H);
    f.H = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        Fail(error, path);
    }
    if (const std::string folder = RedoFolder(); known && !folder.empty())
        DeleteFileW(RedoPath(folder, previous).c_str());
    RemoveDeadWritersFiles(target);
    return written;
}

std::string RedoFolder()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "\\tokinoe\\redo\\";
}

void RecoverFile(const std::string& path)
{
    const std::wstring target = FollowLinks(WideFromUtf8(path));
    RemoveDeadWritersFiles(target);
    const std::string folder = RedoFolder();
    if (folder.empty())
        return;
    Handle file{CreateFileW(target.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    TFileIdentity id;
    if (file.H == INVALID_HANDLE_VALUE || !IdentityOf(file.H, id))
        return;
    const std::wstring redo = RedoPath(folder, id);
    std::string bytes;
    {
        // Its writer, still at work, keeps others from deleting it.
        Handle copy{CreateFileW(redo.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (copy.H == INVALID_HANDLE_VALUE)
            return;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(copy.H, &size))
            Fail(path);
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (!ReadFile(copy.H, bytes.data() + done, chunk, &got, nullptr))
                Fail(path);
            if (got == 0)
                break;
            done += got;
        }
        bytes.resize(done);
    }
    TRedoHeader header{};
    if (bytes.size() >= sizeof header)
        std::memcpy(&header, bytes.data(), sizeof header);
    // Anything but a whole copy for this very file is not one to apply.
    if (bytes.size() < sizeof header || std::memcmp(header.Magic, RedoMagic, sizeof header.Magic) != 0 ||
        header.Volume != id.Volume || header.FileId != id.FileId || header.Size != bytes.size() - sizeof header) {
        DeleteFileW(redo.c_str());
        return;
    }
    Overwrite(file.H, {{bytes.data() + sizeof header, static_cast<std::size_t>(header.Size)}},
              TDurability::Durable, path);
    DeleteFileW(redo.c_str());
}

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    Handle f{CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        Fail(path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.H, &size))
        Fail(path);
    if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX)
        Fail(ERROR_FILE_TOO_LARGE, path);
    Size_ = static_cast<std::size_t>(size.QuadPart);
    if (Size_ == 0)
        return;
    // The view keeps the mapping object alive; its handle is closed at once.
    if (HANDLE mapping = CreateFileMappingW(f.H, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
        void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        CloseHandle(mapping);
        if (view) {
            Data_ = static_cast<const std::uint8_t*>(view);
            Mapped_ = true;
            return;
        }
    }
    Copy_.resize(Size_);
    std::size_t got = 0;
    while (got < Size_) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(Size_ - got, 1u << 30));
        if (!ReadFile(f.H, Copy_.data() + got, want, &n, nullptr))
            Fail(path);
        if (n == 0)
            break;
        got += n;
    }
    Copy_.resize(got);
    Size_ = got;
    Data_ = Size_ ? Copy_.data() : nullptr;
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (Mapped_)
        UnmapViewOfFile(Data_);
}

// The contents are made in memory and written at Commit: the replacement's
// care for the file's security and the in-place fallback stay in one place.
struct TFileReplacement::TImpl {
    std::string Path;
    TDurability Durability = TDurability::Durable;
    std::vector<std::uint8_t> Memory;
    bool Committed = false;
};

TFileReplacement::TFileReplacement(const std::string& path, std::size_t size, TDurability durability)
    : Impl_(std::make_unique<TImpl>())
{
    Impl_->Path = path;
    Impl_->Durability = durability;
    Impl_->Memory.assign(size, 0);
}

TFileReplacement::~TFileReplacement() = default;

std::uint8_t* TFileReplacement::Data()
{
    return Impl_->Memory.data();
}

std::size_t TFileReplacement::Size() const
{
    return Impl_->Memory.size();
}

void TFileReplacement::Commit()
{
    if (Impl_->Committed)
        throw std::logic_error("TFileReplacement: committed twice");
    Impl_->Committed = true;
    WriteFileAtomically(Impl_->Path, Impl_->Memory.data(), Impl_->Memory.size(), Impl_->Durability);
}

void ForgetMappedPages(const void* start, std::size_t bytes)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::uintptr_t page = info.dwPageSize;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    // Unlocking pages that are not locked takes them out of the working set.
    if (from < to)
        VirtualUnlock(reinterpret_cast<void*>(from), to - from);
}

}  // namespace tokinoe::platform
