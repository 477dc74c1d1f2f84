// One picture format of the loader, chosen by the extension the build gives
// (TOKINOE_FUZZ_EXTENSION): the input is written to a file of that name and
// loaded whole and as a thumbnail.
#include "Scratch.h"
#include "shared/PictureLoader.h"

#include <cstdint>
#include <string>

using namespace tokinoe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        fuzz::WriteScratch(std::string("picture") + TOKINOE_FUZZ_EXTENSION, data, size);
    QImage full;
    try {
        full = LoadPicture(path);
    } catch (const TPictureError&) {
        return 0;
    }
    if (full.isNull() || full.width() > MaxPictureSide || full.height() > MaxPictureSide ||
        (full.format() != QImage::Format_BGR888 &&
         full.format() != QImage::Format_ARGB32_Premultiplied))
        __builtin_trap();

    // A picture that loads whole also loads for a thumbnail (JPEGs then
    // decode at 1/8), never larger than whole. A refusal here escapes.
    const QImage small = LoadPictureScaled(path, 1, 1);
    if (small.isNull() || small.width() > full.width() || small.height() > full.height())
        __builtin_trap();
    return 0;
}
