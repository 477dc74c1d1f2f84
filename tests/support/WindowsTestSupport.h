// Helpers of the Windows tests: text conversion, and second processes, which
// are copies of the test program started in one of its child roles.
#pragma once

#include "platform/windows/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>
#include <shellapi.h>

namespace tokinoe::test {

inline std::wstring Wide(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

inline std::string Utf8(const std::wstring& wide)
{
    return platform::Utf8FromWide(wide);
}

inline void WriteAll(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
}

inline std::wstring SelfPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// A started process, waited for and closed by its owner.
class TChild {
public:
    TChild(HANDLE process, DWORD pid) : Process_(process), Pid_(pid) {}
    TChild(TChild&& other) noexcept : Process_(other.Process_), Pid_(other.Pid_) { other.Process_ = nullptr; }
    TChild(const TChild&) = delete;
    ~TChild()
    {
        if (Process_) {
            if (WaitForSingleObject(Process_, 0) == WAIT_TIMEOUT)
                TerminateProcess(Process_, 99);
            CloseHandle(Process_);
        }
    }
    // Lets the process run on after its owner.
    void Detach()
    {
        CloseHandle(Process_);
        Process_ = nullptr;
    }
    DWORD Pid() const { return Pid_; }
    HANDLE Handle() const { return Process_; }
    // The exit code, or STILL_ACTIVE when it has not ended within `ms`.
    DWORD Wait(DWORD ms = 20000) const
    {
        if (WaitForSingleObject(Process_, ms) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(Process_, &code);
        return code;
    }

private:
    HANDLE Process_;
    DWORD Pid_;
};

inline std::wstring Quoted(const std::wstring& arg)
{
    // Enough for the arguments the tests pass: no quotes, no trailing '\'.
    return L"\"" + arg + L"\"";
}

inline TChild StartProgram(const std::wstring& program, const std::vector<std::wstring>& args,
                           bool inheritHandles = false)
{
    std::wstring line = Quoted(program);
    for (const std::wstring& a : args)
        line += L" " + Quoted(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info))
        throw std::runtime_error("CreateProcessW failed for " + Utf8(program) + ": " +
                                 std::to_string(GetLastError()));
    CloseHandle(info.hThread);
    return TChild(info.hProcess, info.dwProcessId);
}

// Starts this program again in the child role `role`.
inline TChild StartSelf(const std::wstring& role, std::vector<std::wstring> args = {},
                        bool inheritHandles = false)
{
    args.insert(args.begin(), {L"--child", role});
    return StartProgram(SelfPath(), args, inheritHandles);
}

using TChildMain = int (*)(const std::vector<std::wstring>& args);

// main() of a test program with child roles: "--child ROLE ARGS..." runs the
// role and returns its status; anything else runs the tests.
inline int RunTestsOrChild(int argc, char** argv, const std::map<std::wstring, TChildMain>& roles)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(wide + 1, wide + count);
    LocalFree(wide);
    if (args.size() >= 2 && args[0] == L"--child") {
        const auto role = roles.find(args[1]);
        if (role == roles.end())
            return 64;
        return role->second(std::vector<std::wstring>(args.begin() + 2, args.end()));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace tokinoe::test
