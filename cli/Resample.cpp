#include "Resample.h"

#include "Arguments.h"
#include "shared/BmpRows.h"
#include "shared/PictureFile.h"
#include "shared/Utf8Path.h"

#include <filesystem>
#include <memory>
#include <new>

namespace tokinoe::cli {

bool ResamplesWithoutQt(const std::vector<std::string>& args)
{
    return args.size() == 3 && TRowPicture::Reads(PictureKindOf(args[0]));
}

int Resample(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        throw TUsageError("resample takes IN WxH OUT.bmp (see 'tokinoe-cli resample --help')");
    const auto [width, height] = ParseSize(args[1]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(args[0]), ec))
        throw TUsageError("cannot open '" + args[0] + "': no such file");
    // Decoded row by row into the result where the picture allows.
    TRowPicture picture(args[0]);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    std::unique_ptr<std::uint8_t[]> result(new std::uint8_t[std::size_t(stride) * std::size_t(height)]);
    picture.ResampleInto(result.get(), width, height, stride);
    SaveBmp24(result.get(), width, height, stride, args[2]);
    return 0;
}

}  // namespace tokinoe::cli
