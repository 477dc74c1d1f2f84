/*
 * Scales a picture by checking the sizes, bringing the source to 24-bit BGR and letting
 * ResampleRows fill a new image of the target size.
 */
#include "qt/common/ResampleBitmap.h"

#include "picture/Resample.h"
#include "picture/ResampleDetail.h"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace tokinoe {

QImage ResampleBitmap(const QImage& source, int targetWidth, int targetHeight)
{
    resample_detail::CheckResampleSizes(source.width(), source.height(), targetWidth, targetHeight);
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, then 18 / 4 * 4 = 16.
    // Counting in 64 bits keeps the sum from wrapping before the test.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(targetWidth) * 3 + 3) / 4 * 4;
    if (rowBytes * static_cast<std::uint64_t>(targetHeight) >
        static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        throw std::length_error("ResampleBitmap: target too large");

    // Sharing, not copying, when the source already has the right format.
    const QImage bgr = source.format() == QImage::Format_BGR888
                           ? source
                           : source.convertToFormat(QImage::Format_BGR888);
    // A conversion that fails shows only as a null image.
    if (bgr.isNull())
        throw std::bad_alloc();
    QImage result(targetWidth, targetHeight, QImage::Format_BGR888);
    if (result.isNull())
        throw std::bad_alloc();
    ResampleRows(bgr.constBits(), bgr.width(), bgr.height(), bgr.bytesPerLine(), result.bits(),
                 targetWidth, targetHeight, result.bytesPerLine());
    return result;
}

}  // namespace tokinoe
