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

// resample IN WxH OUT.bmp: the target's sides, once the arguments are
// whole and IN is a file.
inline std::pair<int, int> ResampleSize(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        throw TUsageError("resample takes IN WxH OUT.bmp (see 'tokinoe-cli resample --help')");
    const auto size = ParseSize(args[1]);
    if (!IsRegularFile(args[0]))
        throw TUsageError("cannot open '" + args[0] + "': no such file");
    return size;
}

// The programs' own data file, as they would choose it; nothing is made.
inline std::string ProgramsDataFile()
{
    return platform::ChooseDataFolder(platform::ExecutableFolder(), ScheduleFileName).Folder +
           ScheduleFileName;
}

}  // namespace tokinoe::cli
