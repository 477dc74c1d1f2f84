#include "platform/WriterLock.h"

#include "platform/FileIo.h"
#include "platform/windows/Text.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tokinoe::platform {

// A mutex named after the path the file finally has (links, junctions and
// short names resolved, so that two names of one file take one lock), in
// the session's namespace: the programs that write one user's file run in
// that user's session. The system hands a mutex whose holder died to the
// next waiter.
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
    std::wstring name = WideFromUtf8(ResolveLinks(path));
    // Names are compared without regard to case, as the file system does.
    if (!name.empty())
        CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    std::uint64_t hash = 1469598103934665603ull;
    for (const wchar_t c : name) {
        hash ^= static_cast<std::uint64_t>(c);
        hash *= 1099511628211ull;
    }
    const std::wstring mutexName = L"Local\\TokinoeWriter-" + std::to_wstring(hash);
    Impl_->Mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!Impl_->Mutex)
        throw std::system_error(EACCES, std::generic_category(), path);
    const DWORD waited = WaitForSingleObject(Impl_->Mutex, static_cast<DWORD>(timeoutMs));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        throw std::system_error(EBUSY, std::generic_category(), path);
    Impl_->Held = true;
}

TWriterLock::~TWriterLock() = default;

}  // namespace tokinoe::platform
