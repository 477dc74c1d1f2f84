// Windows starts at log-on what the user's Startup folder holds: our entry
// is a shortcut to the program there, made through the shell's IShellLinkW.
// The Program Manager's DDE commands (CreateGroup, AddItem) reached that
// folder only while it was the Program Manager group "スタートアップ"; on
// current Windows they make an ordinary group of the start menu that nothing
// runs at log-on. They are kept for a shell without the shortcut object.
#include "platform/Autostart.h"

#include "platform/windows/Text.h"

#include <ddeml.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace tokinoe::platform {

namespace {

constexpr const char* StartupGroup = "スタートアップ";

// COM on the calling thread for the life of the object; a thread on which
// it already runs, in whatever mode, is used as it is.
struct TComScope {
    HRESULT Result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~TComScope()
    {
        if (SUCCEEDED(Result))
            CoUninitialize();
    }
    bool Usable() const { return SUCCEEDED(Result) || Result == RPC_E_CHANGED_MODE; }
};

template <class T>
struct TComPtr {
    T* P = nullptr;
    ~TComPtr()
    {
        if (P)
            P->Release();
    }
    T* operator->() const { return P; }
};

std::wstring StartupFolder()
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &path)) && path)
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

// The item's name as a file name: the characters a file name cannot hold
// become '_'.
std::wstring ShortcutFileName(const std::string& itemName)
{
    std::wstring name = WideFromUtf8(itemName);
    for (wchar_t& c : name)
        if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos)
            c = L'_';
    return name + L".lnk";
}

enum class TShortcut { Made, Failed, NoShell };

TShortcut MakeShortcut(const std::wstring& file, const std::string& itemName,
                       const std::string& executablePath, std::string& error)
{
    TComScope com;
    TComPtr<IShellLinkW> link;
    if (!com.Usable() || FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IShellLinkW, reinterpret_cast<void**>(&link.P))))
        return TShortcut::NoShell;
    const std::wstring target = WideFromUtf8(executablePath);
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
    TComPtr<IPersistFile> persist;
    HRESULT hr = link->SetPath(target.c_str());
    if (SUCCEEDED(hr))
        hr = link->SetWorkingDirectory(folder.c_str());
    if (SUCCEEDED(hr))
        hr = link->SetDescription(WideFromUtf8(itemName).c_str());
    if (SUCCEEDED(hr))
        hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist.P));
    if (SUCCEEDED(hr))
        hr = persist->Save(file.c_str(), TRUE);
    if (FAILED(hr)) {
        error = Utf8FromWide(file) + ": " + ErrorMessage(static_cast<DWORD>(hr));
        return TShortcut::Failed;
    }
    return TShortcut::Made;
}

HDDEDATA CALLBACK IgnoreDde(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    return nullptr;
}

// The commands go as UTF-16 from a Unicode DDE instance, so that a path
// outside the ANSI code page survives; the system converts them for a
// server that wants ANSI.
TResult RegisterThroughProgramManager(const std::string& itemName, const std::string& executablePath)
{
    const TResult failed = TResult::Failure("the shell's Program Manager (PROGMAN) does not answer");
    DWORD instance = 0;
    if (DdeInitializeW(&instance, &IgnoreDde, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return failed;
    const HSZ service = DdeCreateStringHandleW(instance, L"PROGMAN", CP_WINUNICODE);
    const HCONV conversation = service ? DdeConnect(instance, service, service, nullptr) : nullptr;
    if (conversation) {
        const std::wstring group = WideFromUtf8(StartupGroup);
        const std::wstring commands[] = {
            L"[CreateGroup(" + group + L")]",
            L"[ShowGroup(" + group + L",1)]",
            L"[AddItem(\"" + WideFromUtf8(executablePath) + L"\",\"" + WideFromUtf8(itemName) + L"\")]",
        };
        // Sent without waiting; what the shell makes of them is its own affair.
        for (const std::wstring& command : commands) {
            std::wstring text = command;
            DdeClientTransaction(reinterpret_cast<LPBYTE>(text.data()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                                 conversation, nullptr, CF_UNICODETEXT, XTYP_EXECUTE,
                                 TIMEOUT_ASYNC, nullptr);
        }
        DdeDisconnect(conversation);
    }
    if (service)
        DdeFreeStringHandle(instance, service);
    DdeUninitialize(instance);
    return conversation ? TResult::Success() : failed;
}

}  // namespace

bool CanAutostart() { return true; }

std::string AutostartEntryPath(const std::string& itemName)
{
    const std::wstring folder = StartupFolder();
    return folder.empty() ? std::string() : Utf8FromWide(folder + L"\\" + ShortcutFileName(itemName));
}

TResult RegisterAutostart(const std::string& itemName, const std::string& executablePath)
{
    const std::wstring folder = StartupFolder();
    std::string error;
    if (!folder.empty()) {
        switch (MakeShortcut(folder + L"\\" + ShortcutFileName(itemName), itemName, executablePath,
                             error)) {
        case TShortcut::Made: return TResult::Success();
        case TShortcut::Failed: return TResult::Failure(error);
        case TShortcut::NoShell: break;
        }
    }
    return RegisterThroughProgramManager(itemName, executablePath);
}

}  // namespace tokinoe::platform
