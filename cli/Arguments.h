// Reading the arguments the picture commands share.
#pragma once

#include "UsageError.h"
#include "platform/DataFolder.h"
#include "platform/ExecutableFolder.h"
#include "picture/PictureFile.h"
#include "core/Schedule.h"
#include "core/Utf8Path.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tokinoe::cli {

inline int ParseInt(const std::string& text, const std::string& what)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw TUsageError("bad " + what + " '" + text + "'");
    return std::stoi(text);
}

// "WxH", each side 1..MaxPictureSide.
inline std::pair<int, int> ParseSize(const std::string& text)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        throw TUsageError("bad size '" + text + "': expected WxH");
    const int w = ParseInt(text.substr(0, x), "size");
    const int h = ParseInt(text.substr(x + 1), "size");
    if (w < 1 || h < 1 || w > MaxPictureSide || h > MaxPictureSide)
        throw TUsageError("bad size '" + text + "': each side must be 1.." +
                          std::to_string(MaxPictureSide));
    return {w, h};
}

// A file a command reads: a regular file, or a usage error that says what
// the path is instead (nothing, a loop of links, a device...).
inline void RequireFile(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(path), ec);
    if (status.type() == std::filesystem::file_type::regular)
        return;
    std::string what = "no such file";
    if (ec && ec != std::errc::no_such_file_or_directory)
        what = ec.message();
    else if (status.type() == std::filesystem::file_type::directory)
        what = "a folder, not a file";
    else if (status.type() == std::filesystem::file_type::fifo)
        what = "a FIFO, not a regular file";
    else if (status.type() == std::filesystem::file_type::socket)
        what = "a socket, not a regular file";
    else if (status.type() == std::filesystem::file_type::block ||
             status.type() == std::filesystem::file_type::character)
        what = "a device, not a regular file";
    throw TUsageError("cannot open '" + path + "': " + what);
}

// resample IN WxH OUT.bmp: the target's sides, once the arguments are
// whole and IN is a file.
inline std::pair<int, int> ResampleSize(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        throw TUsageError("resample takes IN WxH OUT.bmp (see 'tokinoe-cli resample --help')");
    const auto size = ParseSize(args[1]);
    RequireFile(args[0]);
    return size;
}

// The programs' own data file, as they would choose it; nothing is made.
inline std::string ProgramsDataFile()
{
    return platform::ChooseDataFolder(platform::ExecutableFolder(), ScheduleFileName).Folder +
           ScheduleFileName;
}

}  // namespace tokinoe::cli
