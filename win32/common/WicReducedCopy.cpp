/*
 * Makes a thumbnail-sized JPEG by asking the decoder frame for its closest sizes and one pixel
 * format, then copying straight into a picture of ours. Each refusal along the way gives a null
 * picture.
 */
#include "win32/common/WicReducedCopy.h"

#include "picture/PictureLoader.h"

#include <cstring>

namespace tokinoe {

TPicture CopyReduced(IWICBitmapSourceTransform& transform, const std::string& path, UINT width, UINT height,
                     int minWidth, int minHeight)
{
    // The halvings a JPEG decoder can make in the transform, smallest first;
    // each side rounds up, as libjpeg's scaled output does.
    UINT reducedWidth = 0, reducedHeight = 0;
    for (UINT denominator : {8u, 4u, 2u}) {
        // Adding denominator - 1 rounds up: 1001 pixels give 126, 251 and 501. GetClosestSize then
        // overwrites w and h with what the decoder offers, possibly the whole size, so both are
        // tested again below.
        UINT w = (width + denominator - 1) / denominator;
        UINT h = (height + denominator - 1) / denominator;
        if (FAILED(transform.GetClosestSize(&w, &h)))
            continue;
        // The minimums must not be negative: as UINT, -1 becomes the largest value and no size
        // would cover it.
        const bool covers = w >= UINT(minWidth) && h >= UINT(minHeight);
        const bool smaller = w <= width && h <= height && (w < width || h < height);
        if (covers && smaller && w > 0 && h > 0) {
            reducedWidth = w;
            reducedHeight = h;
            break;
        }
    }
    if (reducedWidth == 0)
        return {};

    BOOL upright = FALSE;
    if (FAILED(transform.DoesSupportTransform(WICBitmapTransformRotate0, &upright)) || !upright)
        return {};
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(transform.GetClosestPixelFormat(&format)) ||
        std::memcmp(&format, &GUID_WICPixelFormat24bppBGR, sizeof format) != 0)
        return {};

    TPicture picture = NewPicture(path, int(reducedWidth), int(reducedHeight), TPixelFormat::Bgr24);
    const UINT stride = UINT(picture.Stride());
    if (FAILED(transform.CopyPixels(nullptr, reducedWidth, reducedHeight, &format, WICBitmapTransformRotate0,
                                    stride, stride * reducedHeight, picture.Bits())))
        return {};
    return picture;
}

}  // namespace tokinoe
