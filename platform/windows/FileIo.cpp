#include "../FileIo.h"

#include "../DataFolder.h"
#include "../RedoCopy.h"
#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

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
    HANDLE H = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
    bool Valid() const { return H != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
        H = INVALID_HANDLE_VALUE;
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

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens whatever is there, a folder included, without asking to read or
// write it: enough to tell what it is and which file it is.
HANDLE OpenToLookAt(const std::wstring& path)
{
    return CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const std::size_t n = std::wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "dir\" for "dir\name" ("/" taken as well), "C:" for "C:name", "" for a
// bare name.
std::wstring FolderPrefix(const std::wstring& path)
{
    const auto at = path.find_last_of(L"\\/");
    if (at != std::wstring::npos)
        return path.substr(0, at + 1);
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

std::wstring BaseName(const std::wstring& path)
{
    return path.substr(FolderPrefix(path).size());
}

std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return path;
    full.resize(n);
    return full;
}

// Whether a name is one the system takes for a device in any folder and
// with any extension ("NUL", "C:\data\con.dat", "COM1 "): such a file must
// never be made, and opening one may wait on a console or a port.
bool IsDosDeviceName(const std::wstring& path)
{
    std::wstring name = BaseName(path);
    name = name.substr(0, name.find(L'.'));
    name = name.substr(0, name.find(L':'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (_wcsicmp(name.c_str(), device) == 0)
            return true;
    if (name.size() == 4 && (StartsWithNoCase(name, L"COM") || StartsWithNoCase(name, L"LPT"))) {
        const wchar_t digit = name[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

// What a path leads to, from its spelling alone, when that is no disk file:
// a DOS device name, or a name in the device namespace ("\\.\PIPE\x",
// "\\?\GLOBALROOT\Device\Null") other than a disk path written that way
// ("\\?\C:\...", "\\?\UNC\...", "\\?\Volume{...}\..."). Looked at before
// anything is opened: opening a pipe connects to it.
std::optional<TNodeKind> DeviceByName(const std::wstring& path)
{
    if (IsDosDeviceName(path))
        return TNodeKind::Device;
    if (!StartsWithNoCase(path, L"\\\\.\\") && !StartsWithNoCase(path, L"\\\\?\\") &&
        !StartsWithNoCase(path, L"//./") && !StartsWithNoCase(path, L"//?/"))
        return std::nullopt;
    const std::wstring rest = path.substr(4);
    if (rest.size() > 3 && IsDriveLetter(rest[0]) && rest[1] == L':' && (rest[2] == L'\\' || rest[2] == L'/'))
        return std::nullopt;
    if (StartsWithNoCase(rest, L"UNC\\") || StartsWithNoCase(rest, L"UNC/"))
        return std::nullopt;
    if (StartsWithNoCase(rest, L"Volume{")) {
        const auto close = rest.find(L'}');
        if (close != std::wstring::npos && close + 2 < rest.size())
            return std::nullopt;
    }
    if (StartsWithNoCase(rest, L"pipe\\") || StartsWithNoCase(rest, L"pipe/"))
        return TNodeKind::Fifo;
    return TNodeKind::Device;
}

// What an open handle is, when it is not a regular disk file.
std::optional<TNodeKind> KindOfOpen(HANDLE h)
{
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return TNodeKind::Folder;
        return std::nullopt;
    }
    case FILE_TYPE_CHAR: return TNodeKind::Device;
    case FILE_TYPE_PIPE: return TNodeKind::Fifo;  // sockets too
    default: return TNodeKind::Other;
    }
}

// What `target` is when it exists and is not a regular file.
std::optional<TNodeKind> NotRegularKind(const std::wstring& target)
{
    if (const auto kind = DeviceByName(target))
        return kind;
    const Handle f{OpenToLookAt(target)};
    if (!f.Valid())
        return std::nullopt;
    return KindOfOpen(f.H);
}

void RefuseNotRegular(const std::wstring& target, const std::string& path)
{
    const auto kind = NotRegularKind(target);
    // A folder is an error of its own, as it is wherever a file is wanted.
    if (kind == TNodeKind::Folder)
        throw std::system_error(EISDIR, std::generic_category(), path);
    if (kind)
        throw TNotRegularFileError(path, *kind);
}

// A regular file opened for reading (others may read and write it meanwhile).
// A device or a pipe is refused before anything is opened that could wait.
HANDLE OpenRegularFile(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    if (const auto kind = DeviceByName(wide))
        throw TNotRegularFileError(path, *kind);
    Handle f{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    // A folder is not opened this way: ERROR_ACCESS_DENIED.
    if (!f.Valid())
        Fail(path);
    if (const auto kind = KindOfOpen(f.H))
        throw TNotRegularFileError(path, *kind);
    const HANDLE h = f.H;
    f.H = INVALID_HANDLE_VALUE;
    return h;
}

// The name the system gives the file open in `h`, every link and junction on
// the way resolved, in the "C:\..." or "\\server\share\..." form where that
// is short enough to be opened so; empty when it gives none.
std::wstring FinalPathOf(HANDLE h)
{
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= final.size())
        return {};
    final.resize(n);
    if (StartsWithNoCase(final, L"\\\\?\\UNC\\") && final.size() - 6 < MAX_PATH)
        return L"\\" + final.substr(7);
    if (StartsWithNoCase(final, L"\\\\?\\") && final.size() - 4 < MAX_PATH)
        return final.substr(4);
    return final;
}

// The layout of a symbolic link's or a junction's reparse data.
struct TLinkReparseData {
    ULONG Tag;
    USHORT DataLength;
    USHORT Reserved;
    USHORT SubstituteOffset;
    USHORT SubstituteLength;
    USHORT PrintOffset;
    USHORT PrintLength;
};

// Where the link `path` points, when it is a symbolic link or a junction,
// relative targets taken from the link's folder.
std::optional<std::wstring> LinkTarget(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    const Handle link{CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (!link.Valid())
        return std::nullopt;
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(link.H, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got < sizeof(TLinkReparseData))
        return std::nullopt;
    TLinkReparseData data{};
    std::memcpy(&data, buffer.data(), sizeof data);
    // A symbolic link has a flags word before its names; a junction none.
    std::size_t names = sizeof data;
    bool relative = false;
    if (data.Tag == IO_REPARSE_TAG_SYMLINK) {
        ULONG flags = 0;
        std::memcpy(&flags, buffer.data() + names, sizeof flags);
        relative = (flags & 1) != 0;  // SYMLINK_FLAG_RELATIVE
        names += sizeof flags;
    } else if (data.Tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::nullopt;
    }
    const auto name = [&](USHORT offset, USHORT length) {
        if (names + offset + length > got)
            return std::wstring();
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), buffer.data() + names + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    std::wstring target = name(data.PrintOffset, data.PrintLength);
    if (target.empty()) {
        target = name(data.SubstituteOffset, data.SubstituteLength);
        if (StartsWithNoCase(target, L"\\??\\"))
            target = target.substr(4);
    }
    if (target.empty())
        return std::nullopt;
    return relative ? FolderPrefix(path) + target : target;
}

std::wstring ResolveWide(const std::wstring& path, const std::string& given, int hops)
{
    // As many hops as the system follows.
    constexpr int MaxHops = 63;
    if (DeviceByName(path))
        return path;
    if (hops > MaxHops)
        throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels), given);
    if (const Handle f{OpenToLookAt(path)}; f.Valid()) {
        const std::wstring final = FinalPathOf(f.H);
        return final.empty() ? FullPath(path) : final;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_TOO_MANY_LINKS)
        throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels), given);
    // A link to what does not exist yet leads there.
    if (const auto target = LinkTarget(path))
        return ResolveWide(*target, given, hops + 1);
    // A name not made yet: the nearest folder above it that exists is
    // resolved, and the rest of the name put back on.
    const std::wstring full = FullPath(path);
    std::wstring head = full;
    std::wstring rest;
    for (;;) {
        while (head.size() > 1 && (head.back() == L'\\' || head.back() == L'/'))
            head.pop_back();
        const auto at = head.find_last_of(L"\\/");
        if (at == std::wstring::npos || at < 2)
            return full;
        rest = head.substr(at) + rest;
        head.resize(at + 1);
        if (const Handle folder{OpenToLookAt(head)}; folder.Valid()) {
            std::wstring final = FinalPathOf(folder.H);
            if (final.empty())
                return full;
            while (!final.empty() && (final.back() == L'\\' || final.back() == L'/'))
                final.pop_back();
            return final + rest;
        }
    }
}

}  // namespace

std::string ResolveLinks(const std::string& path)
{
    return Utf8FromWide(ResolveWide(WideFromUtf8(path), path, 0));
}

namespace {

// Writes `parts` at the file's current position.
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

void Rewind(HANDLE h, const std::string& path)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
        Fail(path);
}

// The whole of an open file, read from its start.
std::vector<std::uint8_t> ReadWhole(HANDLE h, const std::string& path)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size))
        Fail(path);
    if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX)
        Fail(ERROR_FILE_TOO_LARGE, path);
    Rewind(h, path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(h, bytes.data() + got, want, &n, nullptr))
            Fail(path);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

bool SetDeleteOnClose(HANDLE h, bool on)
{
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

// Temporary names are "<name>.tokinoe-tmp-<pid>-<n>": ours alone (another
// program's "<name>.tmp-..." is none of our business), and the pid tells a
// later save whether the writer still lives.
const wchar_t* const TempInfix = L".tokinoe-tmp-";

std::wstring TempName(const std::wstring& target, unsigned attempt)
{
    return target + TempInfix + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring((GetTickCount64() + attempt) % 1000000);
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
// were killed, and none whose writer may still live (its pid is there, or
// it holds the file open: a live writer shares no deletion of it).
void RemoveDeadWritersFiles(const std::wstring& target)
{
    const std::wstring folder = FolderPrefix(target);
    const std::wstring prefix = BaseName(target) + TempInfix;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((target + TempInfix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name.size() <= prefix.size() || _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const auto dash = name.find(L'-', prefix.size());
        if (dash == std::wstring::npos || dash == prefix.size() || dash - prefix.size() > 10 ||
            dash + 1 == name.size())
            continue;
        unsigned long long pid = 0;
        bool digits = true;
        for (std::size_t i = prefix.size(); i < dash && digits; ++i) {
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

std::uint64_t Join(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

TFileStamp StampOfHandle(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    TFileStamp stamp;
    stamp.IsFile = true;
    stamp.Device = info.dwVolumeSerialNumber;
    stamp.FileId = Join(info.nFileIndexHigh, info.nFileIndexLow);
    // 100-nanosecond ticks.
    stamp.ModifiedNs = static_cast<std::int64_t>(
        Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100);
    stamp.Size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    return stamp;
}

// Which file a redo copy is made for: its volume and index, which an
// overwrite in place keeps, and its creation time, which a file made again
// under a reused index does not share.
TRedoFileId RedoIdOf(HANDLE h, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        Fail(path);
    TRedoFileId id;
    id.Device = info.dwVolumeSerialNumber;
    id.FileId = Join(info.nFileIndexHigh, info.nFileIndexLow);
    // From 1601 in 100-nanosecond ticks to 1970 in nanoseconds, which 64
    // bits hold.
    constexpr std::int64_t TicksTo1970 = 116444736000000000;
    const auto created = static_cast<std::int64_t>(
        Join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    id.BirthNs = created == 0 ? 0 : (created - TicksTo1970) * 100;
    return id;
}

// Writes `parts` over the open file from its start and sets its length last,
// so that a file of unchanged length, such as the schedule, is never cut
// short on the way.
void Overwrite(HANDLE h, const std::vector<TConstBuffer>& parts, TDurability durability,
               const std::string& path)
{
    Rewind(h, path);
    WriteAll(h, parts, path);
    if (!SetEndOfFile(h))
        Fail(path);
    if (durability == TDurability::Durable && !FlushFileBuffers(h))
        Fail(path);
}

// The redo copy of a file, where every writer of it looks first: beside it.
std::wstring BesideCopyPath(const std::wstring& target)
{
    return target + L".redo";
}

// Where the folder takes no new file: the writer's own folder, the copy
// named after the file it belongs to, so that a newer copy replaces an
// older one.
std::wstring UserCopyPath(const std::string& folder, const TRedoFileId& id)
{
    return WideFromUtf8(folder) + std::to_wstring(id.Device) + L"-" + std::to_wstring(id.FileId) + L".redo";
}

bool IsRefusal(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// The redo copy of an overwrite in place, written whole (and flushed, for a
// durable save) before the file is touched: the old contents, then the new.
// Its writer keeps it open, sharing neither writing nor deletion, until the
// overwrite is done, so that no one else finishes it meanwhile.
struct TRedoCopy {
    Handle Held;
    std::wstring Path;

    TRedoCopy(const std::wstring& target, const TRedoFileId& id, const std::vector<std::uint8_t>& old,
              const std::vector<TConstBuffer>& parts, TDurability durability, const std::string& path)
    {
        std::uint64_t newSize = 0;
        for (const TConstBuffer& part : parts)
            newSize += part.Size;
        const TRedoHeader header = MakeRedoHeader(id, old.size(), newSize);
        std::vector<TConstBuffer> all{{&header, sizeof header}, {old.data(), old.size()}};
        all.insert(all.end(), parts.begin(), parts.end());
        // Beside the file, so that every writer of it can finish it; where
        // the folder will not have it (or holds another user's copy that we
        // may not replace), the user's own folder.
        if (Make(BesideCopyPath(target), all, durability))
            return;
        const std::string folder = RedoFolder();
        if (folder.empty())
            throw TNoRedoFolderError(path);
        MakeFolders(folder);
        if (!Make(UserCopyPath(folder, id), all, durability))
            Fail(ERROR_ACCESS_DENIED, Utf8FromWide(Path));
    }
    // Writes the copy under `name`; false when its folder takes no new file
    // or the name holds a copy we may not replace.
    bool Make(const std::wstring& name, const std::vector<TConstBuffer>& all, TDurability durability)
    {
        Path = name;
        const std::string shown = Utf8FromWide(name);
        std::wstring temp;
        for (unsigned attempt = 0; !Held.Valid(); ++attempt) {
            temp = TempName(name, attempt);
            Held.H = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (Held.Valid())
                break;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            if (IsRefusal(error))
                return false;
            Fail(error, shown);
        }
        // Gone with its handle until it is whole and named.
        if (!SetDeleteOnClose(Held.H, true))
            Fail(shown);
        WriteAll(Held.H, all, shown);
        if (durability == TDurability::Durable && !FlushFileBuffers(Held.H))
            Fail(shown);
        if (!SetDeleteOnClose(Held.H, false))
            Fail(shown);
        // Renamed through the handle, which stays open.
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, name.c_str(), name.size() * sizeof(wchar_t));
        if (!SetFileInformationByHandle(Held.H, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
            const DWORD error = GetLastError();
            SetDeleteOnClose(Held.H, true);
            Held.Close();
            if (IsRefusal(error))
                return false;
            Fail(error, shown);
        }
        return true;
    }
    // The overwrite is done, or undone: the copy is no longer needed.
    void Done()
    {
        if (!Held.Valid())
            return;
        const bool marked = SetDeleteOnClose(Held.H, true);
        Held.Close();
        if (!marked)
            DeleteFileW(Path.c_str());
    }
    // The overwrite failed and the old contents could not be put back
    // either: the copy is turned round, so that the next start puts them
    // back rather than finishing a save that was reported as failed. A copy
    // that cannot be turned round goes: a torn file is told when it is read,
    // a failed save landing later never is.
    void TurnBack()
    {
        const std::uint32_t back = static_cast<std::uint32_t>(TRedoDirection::Back);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(RedoDirectionOffset);
        DWORD written = 0;
        if (!WriteFile(Held.H, &back, sizeof back, &written, &at) || written != sizeof back ||
            !FlushFileBuffers(Held.H))
            Done();
        Held.Close();
    }
};

// Overwrites the existing file itself, for when its folder cannot take a new
// file or the new file cannot be given the old owner. Not atomic in itself:
// the redo copy written first lets RecoverFile finish an overwrite cut short,
// and an overwrite that fails puts the old contents back. False when the file
// cannot be opened for reading and writing.
bool WriteInPlace(const std::wstring& target, const std::vector<TConstBuffer>& parts,
                  TDurability durability, const std::string& path, TFileStamp& written)
{
    Handle f{CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!f.Valid())
        return false;
    const std::vector<std::uint8_t> old = ReadWhole(f.H, path);
    TRedoCopy redo(target, RedoIdOf(f.H, path), old, parts, durability, path);
    try {
        Overwrite(f.H, parts, durability, path);
        written = StampOfHandle(f.H);
    } catch (const std::system_error&) {
        try {
            Overwrite(f.H, {{old.data(), old.size()}}, TDurability::Durable, path);
            redo.Done();
        } catch (const std::system_error&) {
            redo.TurnBack();
        }
        throw;
    }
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

// After the file `previous` was replaced by a rename, a redo copy of it is
// stale.
void ForgetRedoCopy(const std::wstring& target, const std::optional<TRedoFileId>& previous)
{
    if (!previous)
        return;
    DeleteFileW(BesideCopyPath(target).c_str());
    if (const std::string folder = RedoFolder(); !folder.empty())
        DeleteFileW(UserCopyPath(folder, *previous).c_str());
}

// "YYYYMMDD-HHMMSS" of the local time now, for names of kept files.
std::wstring NowForName()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// Keeps `size` bytes in a new file "<base>.<what>-<time>" (a number added
// when that is taken) in `folder`; its path, or empty with `error` set.
std::wstring KeepAside(const std::wstring& folder, const std::wstring& base, const std::wstring& what,
                       const std::uint8_t* data, std::size_t size, DWORD& error)
{
    const std::wstring stem = folder + base + L"." + what + L"-" + NowForName();
    for (int n = 1; n < 100; ++n) {
        const std::wstring name = n == 1 ? stem : stem + L"-" + std::to_wstring(n);
        Handle f{CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr)};
        if (!f.Valid()) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return {};
        }
        try {
            WriteAll(f.H, {{data, size}}, Utf8FromWide(name));
            if (!FlushFileBuffers(f.H))
                Fail(Utf8FromWide(name));
        } catch (const std::system_error& e) {
            error = static_cast<DWORD>(e.code().value());
            SetDeleteOnClose(f.H, true);
            return {};
        }
        return name;
    }
    error = ERROR_FILE_EXISTS;
    return {};
}

// Applies the redo copy `redo` to `target` where it fits, or sets it aside.
void ApplyRedoCopy(const std::wstring& redo, const std::wstring& target, const std::string& path,
                   std::uint64_t kindSize, TRecovery& result)
{
    const std::string redoName = Utf8FromWide(redo);
    Handle copyFile{CreateFileW(redo.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!copyFile.Valid()) {
        // None; its writer still at work, which removes it when done; or
        // another user's that we may not read, which we can neither finish
        // nor judge: the file is read as it is.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_SHARING_VIOLATION ||
            error == ERROR_ACCESS_DENIED)
            return;
        Fail(error, redoName);
    }
    if (KindOfOpen(copyFile.H))
        return;
    const std::vector<std::uint8_t> copy = ReadWhole(copyFile.H, redoName);

    // A file the user marked read-only is not written here, as a save does
    // not write it, whatever an open for writing would be allowed (an
    // administrator's).
    const DWORD attributes = GetFileAttributesW(target.c_str());
    bool writable = attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
    Handle file;
    if (writable)
        file.H = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (writable && !IsRefusal(error))
            Fail(error, path);
        writable = false;
        file.H = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!file.Valid())
            Fail(path);
    }
    const std::vector<std::uint8_t> current = ReadWhole(file.H, path);
    const TRedoPlan plan =
        PlanRedo(copy.data(), copy.size(), RedoIdOf(file.H, path), current.data(), current.size(), kindSize);
    switch (plan.Verdict) {
    case TRedoVerdict::Done:
        SetDeleteOnClose(copyFile.H, true);
        return;
    case TRedoVerdict::Apply: {
        if (!writable) {
            // Not ours to finish: a whole version is read as it is, a mix
            // never.
            if (plan.Whole)
                return;
            throw TTornFileError(path, redoName);
        }
        Overwrite(file.H, {{plan.Contents, plan.Size}}, TDurability::Durable, path);
        SetDeleteOnClose(copyFile.H, true);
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
    DWORD error = 0;
    const std::wstring kept = KeepAside(FolderPrefix(redo), BaseName(target), WideFromUtf8(plan.AsideName),
                                        plan.Aside, plan.AsideSize, error);
    if (kept.empty()) {
        result.SetAsidePath = redoName;
        result.Reason += "; it could not be set aside and stays where it is";
        return;
    }
    result.SetAsidePath = Utf8FromWide(kept);
    SetDeleteOnClose(copyFile.H, true);
}

}  // namespace

std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    const Handle f{OpenRegularFile(path)};
    std::vector<unsigned char> data(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(maxBytes - got, 1u << 30));
        if (!ReadFile(f.H, data.data() + got, want, &n, nullptr))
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
    const std::wstring wide = WideFromUtf8(path);
    if (DeviceByName(wide))
        return {};
    // No access rights asked: the stamp can be read while another program
    // holds the file open for writing.
    const Handle f{CreateFileW(wide.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!f.Valid() || KindOfOpen(f.H))
        return {};
    return StampOfHandle(f.H);
}

TFileStamp WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                               TDurability durability)
{
    // Saving through a link changes the file it leads to; the link stays.
    const std::wstring target = WideFromUtf8(ResolveLinks(path));
    RefuseNotRegular(target, path);
    TFileStamp written;

    // A file the user marked read-only stays as it is.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY))
        Fail(ERROR_ACCESS_DENIED, path);

    // The new file is marked for deletion until just before the rename, so a
    // writer killed on the way leaves nothing behind.
    std::wstring temp;
    Handle f;
    for (unsigned attempt = 0; !f.Valid(); ++attempt) {
        temp = TempName(target, attempt);
        f.H = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                          0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.Valid())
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

    std::optional<TRedoFileId> previous;
    if (existed) {
        // The new file takes the old one's owner, group, access list and
        // attributes; where that is not allowed the file is written in place,
        // which keeps them, or else replaced by a file of our own.
        const Handle old{CreateFileW(target.c_str(), READ_CONTROL, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        if ((!old.Valid() || !TakeOverSecurity(old.H, f.H)) &&
            WriteInPlace(target, parts, durability, path, written))
            return written;
        // Its redo copy is stale once the rename is done.
        if (old.Valid())
            previous = RedoIdOf(old.H, path);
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

    WriteAll(f.H, parts, path);
    if (durability == TDurability::Durable && !FlushFileBuffers(f.H))
        Fail(path);
    if (!SetDeleteOnClose(f.H, false))
        Fail(path);
    // A rename keeps the file's identity and time of writing.
    written = StampOfHandle(f.H);
    f.Close();
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        Fail(error, path);
    }
    ForgetRedoCopy(target, previous);
    RemoveDeadWritersFiles(target);
    return written;
}

std::string RedoFolder()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "\\tokinoe\\redo\\";
}

std::string KeepCopyOfFile(const std::string& path, const std::string& what, const std::string& otherFolder)
{
    const std::string target = ResolveLinks(path);
    const TReadOnlyFile file(target);
    const std::wstring wide = WideFromUtf8(target);
    DWORD error = 0;
    std::wstring kept = KeepAside(FolderPrefix(wide), BaseName(wide), WideFromUtf8(what), file.Data(), file.Size(),
                                  error);
    if (kept.empty() && !otherFolder.empty()) {
        MakeFolders(otherFolder);
        kept = KeepAside(WideFromUtf8(otherFolder), BaseName(wide), WideFromUtf8(what), file.Data(), file.Size(),
                         error);
    }
    if (kept.empty())
        Fail(error ? error : ERROR_ACCESS_DENIED, path);
    return Utf8FromWide(kept);
}

TRecovery RecoverFile(const std::string& path, std::uint64_t kindSize)
{
    const std::wstring target = WideFromUtf8(ResolveLinks(path));
    TRecovery result;
    if (DeviceByName(target))
        return result;
    RemoveDeadWritersFiles(target);
    TRedoFileId id;
    {
        const Handle file{CreateFileW(target.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr)};
        if (!file.Valid() || KindOfOpen(file.H))
            return result;
        id = RedoIdOf(file.H, path);
    }
    std::vector<std::wstring> copies{BesideCopyPath(target)};
    if (const std::string folder = RedoFolder(); !folder.empty())
        copies.push_back(UserCopyPath(folder, id));
    for (const std::wstring& redo : copies) {
        // A writer killed while it wrote its redo copy left only a
        // temporary file: the overwrite had not begun, and it is no use.
        RemoveDeadWritersFiles(redo);
        ApplyRedoCopy(redo, target, path, kindSize, result);
    }
    return result;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    const Handle f{OpenRegularFile(path)};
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
    // What cannot be replaced is refused before the contents are made.
    RefuseNotRegular(WideFromUtf8(ResolveLinks(path)), path);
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
