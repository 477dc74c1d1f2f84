#include "platform/WriterLock.h"

#include "platform/windows/Text.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <system_error>

namespace tokinoe::platform {

// A mutex named after the file's full path, in the session's namespace:
// the programs that write one user's file run in that user's session. The
// system hands a mutex whose holder died to the next waiter.
struct TWriterLock::TImpl {
    HANDLE Mutex = nullptr;
    bool Held = false;
    ~TImpl()
    {
        if (Held)
            ReleaseMutex(Mutex);
        if (Mutex)
            CloseHandle(Mutex);
    }
};

TWriterLock::TWriterLock(const std::string& path, int timeoutMs) : Impl_(std::make_unique<TImpl>())
{
    const std::wstring wide = WideFromUtf8(path);
    wchar_t full[32768];
    const DWORD length = GetFullPathNameW(wide.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768)
        throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    // Names are compared without regard to case, as the file system does.
    std::uint64_t hash = 1469598103934665603ull;
    for (DWORD i = 0; i < length; ++i) {
        hash ^= static_cast<std::uint64_t>(std::towlower(full[i]));
        hash *= 1099511628211ull;
    }
    const std::wstring name = L"Local\\TokinoeWriter-" + std::to_wstring(hash);
    Impl_->Mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!Impl_->Mutex)
        throw std::system_error(EACCES, std::generic_category(), path);
    const DWORD waited = WaitForSingleObject(Impl_->Mutex, static_cast<DWORD>(timeoutMs));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        throw std::system_error(EBUSY, std::generic_category(), path);
    Impl_->Held = true;
}

TWriterLock::~TWriterLock() = default;

}  // namespace tokinoe::platform
