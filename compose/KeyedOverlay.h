// Colour-keyed overlay: copies every overlay pixel except those of the key
// colour, which is the colour of the overlay's bottom-left pixel.
#pragma once

#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>

namespace tokinoe {

// Row form over 24-bit pixels (blue, green, red), strides explicit.
void DrawKeyedOverlayRows(std::uint8_t* dest, int destWidth, int destHeight,
                          std::ptrdiff_t destStride, int x, int y, const std::uint8_t* overlay,
                          int overlayWidth, int overlayHeight, std::ptrdiff_t overlayStride);

// The same over premultiplied 32-bit overlay pixels (blue, green, red,
// alpha): the key is the bottom-left pixel's colour and alpha together, and
// every other pixel is blended over the canvas.
void DrawKeyedOverlayRowsPremultiplied(std::uint8_t* dest, int destWidth, int destHeight,
                                       std::ptrdiff_t destStride, int x, int y,
                                       const std::uint8_t* overlay, int overlayWidth,
                                       int overlayHeight, std::ptrdiff_t overlayStride);

// Draws the overlay (24-bit, or premultiplied 32-bit when it has
// transparency) at (x, y) on the 24-bit canvas, cut at the canvas edges.
// Throws std::out_of_range when a pixel past the 10922nd canvas column would
// be written (the pixels before it stay written), or before anything is
// written for a negative x or y.
void DrawKeyedOverlay(TPicture& dest, int x, int y, const TPicture& overlay);

}  // namespace tokinoe
