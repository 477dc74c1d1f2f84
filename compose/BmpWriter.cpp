/*
 * Hands a picture's rows to the platform's 24-bit BMP writers, as bytes in memory or as a file,
 * once As24Bit has let it through.
 */
#include "compose/BmpWriter.h"

#include "platform/Bmp24.h"

#include <stdexcept>

namespace tokinoe {

namespace {

// Returns the caller's own picture, not a copy. A null picture is refused with the same message as
// a wrong format.
const TPicture& As24Bit(const TPicture& picture)
{
    if (picture.Format() != TPixelFormat::Bgr24 || picture.IsNull())
        throw std::invalid_argument("24-bit BMP: the picture must be a 24-bit one");
    return picture;
}

}  // namespace

std::vector<unsigned char> EncodeBmp24(const TPicture& picture)
{
    const TPicture& p = As24Bit(picture);
    return platform::EncodeBmp24(p.Bits(), p.Width(), p.Height(), p.Stride());
}

void SaveBmp24(const TPicture& picture, const std::string& path)
{
    const TPicture& p = As24Bit(picture);
    platform::SaveBmp24(p.Bits(), p.Width(), p.Height(), p.Stride(), path);
}

}  // namespace tokinoe
