// One picture format of the loader, chosen by the extension the build gives
// (TOKINOE_FUZZ_EXTENSION): the input is written to a file of that name and
// loaded whole, as a thumbnail and read by rows into the resampler. The whole
// load, taken or refused, must stay within the memory budget of a change.
#include "Budget.h"
#include "Scratch.h"
#include "compose/PictureLoader.h"
#include "picture/Resample.h"
#include "compose/ResampleBitmap.h"

#include <cstdint>
#include <string>

using namespace tokinoe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        fuzz::WriteScratch(std::string("picture") + TOKINOE_FUZZ_EXTENSION, data, size);
    QImage full;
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
    if (full.isNull() || full.width() > MaxPictureSide || full.height() > MaxPictureSide ||
        (full.format() != QImage::Format_BGR888 &&
         full.format() != QImage::Format_ARGB32_Premultiplied))
        __builtin_trap();

    // A picture that loads whole also loads for a thumbnail (JPEGs then
    // decode at 1/8), never larger than whole. A refusal here escapes.
    const QImage small = LoadPictureScaled(path, 1, 1);
    if (small.isNull() || small.width() > full.width() || small.height() > full.height())
        __builtin_trap();

    // Read by rows into the resampler, it gives what the whole picture
    // gives, value for value; a refusal here escapes too. A format that is
    // not read by rows would only be loaded whole a second time.
    const int width = 1 + data[size / 2] % 48;
    const int height = 1 + data[size / 3] % 48;
    TPictureReader reader(path);
    if (reader.Size() != full.size())
        __builtin_trap();
    if (!reader.Streams())
        return 0;
    QImage streamed(width, height, QImage::Format_BGR888);
    reader.ResampleInto(streamed.bits(), width, height, streamed.bytesPerLine());
    if (streamed != ResampleBitmap(full, width, height))
        __builtin_trap();
    return 0;
}
