#include "platform/SingleInstance.h"

#include "platform/windows/Text.h"

#include <system_error>
#include <windows.h>

namespace tokinoe::platform {

TSingleInstance::~TSingleInstance()
{
    if (Handle_ != Invalid)
        CloseHandle(reinterpret_cast<HANDLE>(Handle_));
}

bool TSingleInstance::Acquire(const std::string& name)
{
    if (Handle_ != Invalid)
        return true;
    const std::wstring wideName = WideFromUtf8(name);
    if (HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, wideName.c_str())) {
        CloseHandle(existing);
        return false;
    }
    // The mutex only marks that an instance runs; it is never waited on and
    // goes away with the last handle, so with the process.
    HANDLE created = CreateMutexW(nullptr, FALSE, wideName.c_str());
    if (!created)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), name);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance made it between the two calls.
        CloseHandle(created);
        return false;
    }
    Handle_ = reinterpret_cast<std::intptr_t>(created);
    return true;
}

}  // namespace tokinoe::platform
