#include "Resample.h"

#include "Arguments.h"
#include "picture/PictureFile.h"
#include "platform/Bmp24.h"
#include "platform/FileIo.h"

namespace tokinoe::cli {

bool ResamplesWithoutQt(const std::vector<std::string>& args)
{
    return args.size() == 3 && TRowPicture::Reads(PictureKindOf(args[0]));
}

int Resample(const std::vector<std::string>& args)
{
    const auto [width, height] = ResampleSize(args);
    // Decoded row by row where the picture allows, and resampled straight
    // into the new file, bottom row first as a bitmap stores it: the rows
    // are written as they are made, and nothing is copied at the end.
    TRowPicture picture(args[0]);
    const platform::TBmp24Layout layout = platform::Bmp24Layout(width, height);
    platform::TFileReplacement file(args[2], layout.FileBytes, platform::TDurability::Atomic);
    platform::WriteBmp24Header(file.Data(), width, height);
    std::uint8_t* top = file.Data() + layout.HeaderBytes + layout.RowBytes * std::size_t(height - 1);
    picture.ResampleInto(top, width, height, -std::ptrdiff_t(layout.RowBytes));
    file.Commit();
    return 0;
}

}  // namespace tokinoe::cli
