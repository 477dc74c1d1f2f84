// One picture format of the loader, chosen by the extension the build gives
// (TOKINOE_FUZZ_EXTENSION): the input is written to a file of that name and
// loaded whole, as a thumbnail and read by rows into the resampler. The whole
// load, taken or refused, must stay within the memory budget of a change.
#include "Budget.h"
#include "Scratch.h"
#include "picture/PictureLoader.h"
#include "picture/Resample.h"
#include "qt/common/QtPicture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace tokinoe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        fuzz::WriteScratch(std::string("picture") + TOKINOE_FUZZ_EXTENSION, data, size);
    // GIF and WebP go to Qt's readers, as in the programs.
    static const bool decoders = (RegisterQtPictureDecoders(), true);
    (void)decoders;
    TPicture full;
    {
        const test::TPeakMemory peak;
        try {
            full = LoadPicture(path);
        } catch (const TPictureError&) {
            fuzz::CheckMemoryBudget(peak, "refusing the picture");
            return 0;
        }
        fuzz::CheckMemoryBudget(peak, "loading the picture");
    }
    if (full.IsNull() || full.Width() > MaxPictureSide || full.Height() > MaxPictureSide)
        __builtin_trap();

    // A picture that loads whole also loads for a thumbnail (JPEGs then
    // decode at 1/8), never larger than whole. A refusal here escapes.
    const TPicture small = LoadPictureScaled(path, 1, 1);
    if (small.IsNull() || small.Width() > full.Width() || small.Height() > full.Height())
        __builtin_trap();

    // Read by rows into the resampler, it gives what the whole picture
    // gives, value for value; a refusal here escapes too. A format that is
    // not read by rows would only be loaded whole a second time.
    const int width = 1 + data[size / 2] % 48;
    const int height = 1 + data[size / 3] % 48;
    TPictureReader reader(path);
    if (reader.Width() != full.Width() || reader.Height() != full.Height())
        __builtin_trap();
    if (!reader.Streams())
        return 0;
    const std::ptrdiff_t stride = PictureStride(width, 3);
    std::vector<std::uint8_t> streamed(std::size_t(stride) * std::size_t(height));
    std::vector<std::uint8_t> whole(streamed.size());
    reader.ResampleInto(streamed.data(), width, height, stride);
    const TPicture straight = full.HasAlpha() ? StraightBgr(full) : TPicture();
    const TPicture& bgr = full.HasAlpha() ? straight : full;
    ResampleRows(bgr.Bits(), bgr.Width(), bgr.Height(), bgr.Stride(), whole.data(), width, height, stride);
    for (int y = 0; y < height; ++y)
        if (std::memcmp(streamed.data() + y * stride, whole.data() + y * stride, std::size_t(width) * 3) != 0)
            __builtin_trap();
    return 0;
}
