// Stands in for TokinoeEditer.exe (and for an entry's program) in the
// changer's tests under Wine, until the real editor is built for Windows.
// It works beside itself, with no arguments, as the changer starts it:
//   - appends "started" and, at its end, "ended" to <its name>.log;
//   - while <its name>.hold exists, keeps running;
//   - before it ends, moves NextSchedule.dat, if there, over WallPaper.dat,
//     as the editor saves.
#include <windows.h>

#include <string>

namespace {

std::wstring Beside(const std::wstring& self, const std::wstring& name)
{
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

void Append(const std::wstring& file, const char* line)
{
    const HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(h, "\n", 1, &written, nullptr);
    CloseHandle(h);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self = path;
    const std::wstring stem = self.substr(0, self.find_last_of(L'.'));
    const std::wstring log = stem + L".log";
    Append(log, "started");
    while (GetFileAttributesW((stem + L".hold").c_str()) != INVALID_FILE_ATTRIBUTES)
        Sleep(50);
    const std::wstring next = Beside(self, L"NextSchedule.dat");
    if (GetFileAttributesW(next.c_str()) != INVALID_FILE_ATTRIBUTES)
        MoveFileExW(next.c_str(), Beside(self, L"WallPaper.dat").c_str(), MOVEFILE_REPLACE_EXISTING);
    Append(log, "ended");
    return 0;
}
