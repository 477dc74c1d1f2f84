// File system paths from and to the UTF-8 strings the program holds.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tokinoe {

inline std::filesystem::path PathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Whether a UTF-8 path names an existing regular file (or a link to one).
// An empty path, a folder or a path that cannot be looked at is none.
inline bool IsRegularFile(const std::string& utf8)
{
    if (utf8.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(utf8), ec);
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace tokinoe
