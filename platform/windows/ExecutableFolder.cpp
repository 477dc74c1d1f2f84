/*
 * Asks Windows for the running program's full path and cuts the folder out of it, both as UTF-8.
 */
#include "../ExecutableFolder.h"
#include "Text.h"

#include <string>
#include <system_error>
#include <windows.h>

namespace tokinoe::platform {

std::string ExecutablePath()
{
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "GetModuleFileNameW");
    // The count leaves out the terminator, so this drops all the zero padding.
    buffer.resize(n);
    return Utf8FromWide(buffer);
}

std::string ExecutableFolder()
{
    const std::string path = ExecutablePath();
    // Keeps the separator: "C:\a\b.exe" gives "C:\a\". Without one, npos + 1 wraps to 0 and the
    // result is empty.
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// An install on Windows has no links in front of the programs.
std::string LaunchCommand(const std::string& executablePath, const std::string&)
{
    return executablePath;
}

}  // namespace tokinoe::platform
