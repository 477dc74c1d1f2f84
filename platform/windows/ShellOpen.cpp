#include "platform/ShellOpen.h"

#include "platform/windows/Text.h"

#include <shellapi.h>

namespace tokinoe::platform {

TResult OpenAsShell(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW));
    // Values above 32 mean success; the others are error codes.
    if (code > 32)
        return TResult::Success();
    return TResult::Failure(path + ": " + ErrorMessage(static_cast<DWORD>(code)));
}

TResult OpenLink(const std::string& url)
{
    // The shell opens a link with the application registered for its scheme.
    return OpenAsShell(url);
}

std::string MissingDesktopOpener()
{
    return {};
}

}  // namespace tokinoe::platform
