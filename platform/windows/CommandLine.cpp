#include "platform/CommandLine.h"
#include "platform/windows/Text.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace tokinoe::platform {

std::vector<std::string> CommandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) {
        args.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return args;
}

void UseUtf8StandardStreams()
{
    // Text mode would turn every line feed into CR LF; the output is to be
    // byte for byte what the other systems print.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted
// when it holds a blank or a quote, with the backslashes before a quote (or
// the closing quote) doubled.
std::wstring QuoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

}  // namespace

std::string RunInstead(const std::string& program, const std::vector<std::string>& args)
{
    const std::wstring path = WideFromUtf8(program);
    std::wstring line = QuoteArgument(path);
    for (const std::string& a : args)
        line += L' ' + QuoteArgument(WideFromUtf8(a));
    std::cout.flush();
    std::fflush(nullptr);
    // Windows cannot replace a running program: the other one runs as our
    // child on our standard handles, and we leave with its status.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (h && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return ErrorMessage(GetLastError());
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    std::exit(static_cast<int>(status));
}

}  // namespace tokinoe::platform
