// A JPEG decoded at a reduced size by the system's decoder itself, which
// scales in the transform (1/2, 1/4, 1/8 of each side) instead of making
// every pixel of the whole picture: a thumbnail's decoding costs a fraction
// of a full one where the decoder offers it.
#pragma once

#include "picture/Picture.h"

#include <windows.h>
#include <wincodec.h>

#include <string>

namespace tokinoe {

// The decoder frame's scaling and turning interface. MinGW-w64's
// <wincodec.h> does not declare it; the methods are in the system's order.
struct IWICBitmapSourceTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT bufferSize, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                           BOOL* supported) = 0;
};

// {3B16811B-6A43-4EC9-B713-3D5A0C13B940}
inline constexpr GUID IID_WicBitmapSourceTransform = {
    0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};

// The stored picture of `width` x `height` decoded through `transform` at the
// smallest size it offers, among the halvings of the sides, that is still at
// least minWidth x minHeight (both stored sides, before any turning), in
// 24-bit BGR. A null picture when no smaller size than the whole is offered
// in that format, or the reduced copy fails: the caller then decodes the
// whole picture, and reports what is wrong with it. Throws TPictureError
// naming `path` when there is no memory for the picture.
TPicture CopyReduced(IWICBitmapSourceTransform& transform, const std::string& path, UINT width, UINT height,
                     int minWidth, int minHeight);

}  // namespace tokinoe
