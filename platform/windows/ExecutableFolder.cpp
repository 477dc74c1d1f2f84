#include "../ExecutableFolder.h"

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
    buffer.resize(n);
    const int len = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(n), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(n), out.data(), len, nullptr,
                        nullptr);
    return out;
}

std::string ExecutableFolder()
{
    const std::string path = ExecutablePath();
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// An install on Windows has no links in front of the programs.
std::string LaunchCommand(const std::string& executablePath, const std::string&)
{
    return executablePath;
}

}  // namespace tokinoe::platform
