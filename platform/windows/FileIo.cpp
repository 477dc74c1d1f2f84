#include "../FileIo.h"

#include <system_error>
#include <windows.h>

namespace tokinoe::platform {

namespace {

std::wstring Wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

[[noreturn]] void Fail(const std::string& path)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), path);
}

struct Handle {
    HANDLE H;
    ~Handle()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
};

}  // namespace

std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    Handle f{CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.H == INVALID_HANDLE_VALUE)
        Fail(path);
    std::vector<unsigned char> data(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        DWORD n = 0;
        if (!ReadFile(f.H, data.data() + got, static_cast<DWORD>(maxBytes - got), &n, nullptr))
            Fail(path);
        if (n == 0)
            break;
        got += n;
    }
    data.resize(got);
    return data;
}

void WriteFileAtomically(const std::string& path, const std::vector<TConstBuffer>& parts,
                 TDurability durability)
{
    const std::wstring target = Wide(path);
    const std::wstring temp = target + L".tmp" + std::to_wstring(GetCurrentProcessId());
    bool keep = false;
    {
        Handle f{CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (f.H == INVALID_HANDLE_VALUE)
            Fail(path);
        struct Guard {
            const std::wstring& Name;
            bool& Keep;
            ~Guard()
            {
                if (!Keep)
                    DeleteFileW(Name.c_str());
            }
        } guard{temp, keep};
        for (const TConstBuffer& part : parts) {
            DWORD written = 0;
            if (!WriteFile(f.H, part.Data, static_cast<DWORD>(part.Size), &written, nullptr) ||
                written != part.Size)
                Fail(path);
        }
        if (durability == TDurability::Durable && !FlushFileBuffers(f.H))
            Fail(path);
        CloseHandle(f.H);
        f.H = INVALID_HANDLE_VALUE;
        if (!MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(path);
        keep = true;
    }
}

}  // namespace tokinoe::platform
