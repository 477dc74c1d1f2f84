#include "../DataFolder.h"

#include "Text.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <windows.h>

namespace tokinoe::platform {

namespace {

// Windows decides by owner, ACLs and the read-only attribute together:
// asking is trying. The probe file goes away with its handle.
bool CanCreateIn(const std::string& folder)
{
    const std::wstring probe = WideFromUtf8(folder) + L"tokinoe-probe-" +
                               std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

}  // namespace

TDataFolderProbe SystemDataFolderProbe()
{
    TDataFolderProbe probe;
    probe.FolderWritable = [](const std::string& folder) {
        const DWORD attributes = GetFileAttributesW(WideFromUtf8(folder).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               CanCreateIn(folder);
    };
    probe.FileWritable = [](const std::string& file) {
        // The save refuses a file marked read-only whatever an open for
        // writing would be allowed (an administrator's, or Wine's as root).
        const DWORD attributes = GetFileAttributesW(WideFromUtf8(file).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
            return false;
        const HANDLE h = CreateFileW(WideFromUtf8(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
    };
    probe.UserFolder = [] {
        const std::string config = UserConfigFolder();
        return config.empty() ? config : config + "\\tokinoe\\";
    };
    return probe;
}

std::string UserConfigFolder()
{
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData)
        return {};
    return Utf8FromWide(appData);
}

const char* UserFolderWording()
{
    return "%APPDATA%\\tokinoe\\";
}

void MakeFolders(const std::string& folder)
{
    // Each prefix that ends at a separator, drive and share roots skipped by
    // the "already exists" answer they give.
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '\\' && folder[i] != '/')
            continue;
        const std::string part = folder.substr(0, i);
        if (part.empty() || part.back() == ':' || part.back() == '\\' || part.back() == '/')
            continue;
        if (!CreateDirectoryW(WideFromUtf8(part).c_str(), nullptr)) {
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(WideFromUtf8(part).c_str());
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
                throw std::system_error(static_cast<int>(error), std::system_category(), part);
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw std::system_error(static_cast<int>(error), std::system_category(), part);
        }
    }
}

}  // namespace tokinoe::platform
