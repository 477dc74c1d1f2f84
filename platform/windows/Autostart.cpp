// The shell's Program Manager interface over DDE creates the start-up group
// and the item in it; the shell runs that group at every log-on.
#include "platform/Autostart.h"

#include "platform/windows/Text.h"

#include <ddeml.h>

namespace tokinoe::platform {

namespace {

constexpr const char* StartupGroup = "スタートアップ";

HDDEDATA CALLBACK IgnoreDde(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    return nullptr;
}

}  // namespace

bool CanAutostart() { return true; }

std::string AutostartEntryPath() { return {}; }

TResult RegisterAutostart(const std::string& itemName, const std::string& executablePath)
{
    const TResult failed = TResult::Failure("the shell's Program Manager (PROGMAN) does not answer");
    DWORD instance = 0;
    if (DdeInitializeA(&instance, &IgnoreDde, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return failed;
    const HSZ service = DdeCreateStringHandleA(instance, "PROGMAN", CP_WINANSI);
    const HCONV conversation = service ? DdeConnect(instance, service, service, nullptr) : nullptr;
    if (conversation) {
        const std::string group = AnsiFromUtf8(StartupGroup);
        const std::string commands[] = {
            "[CreateGroup(" + group + ")]",
            "[ShowGroup(" + group + ",1)]",
            "[AddItem(\"" + AnsiFromUtf8(executablePath) + "\",\"" + AnsiFromUtf8(itemName) + "\")]",
        };
        // Sent without waiting; what the shell makes of them is its own affair.
        for (const std::string& command : commands) {
            std::string text = command;
            DdeClientTransaction(reinterpret_cast<LPBYTE>(text.data()),
                                 static_cast<DWORD>(text.size() + 1), conversation, nullptr,
                                 CF_TEXT, XTYP_EXECUTE, TIMEOUT_ASYNC, nullptr);
        }
        DdeDisconnect(conversation);
    }
    if (service)
        DdeFreeStringHandle(instance, service);
    DdeUninitialize(instance);
    return conversation ? TResult::Success() : failed;
}

}  // namespace tokinoe::platform
